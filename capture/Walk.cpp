// The walk's objects: each told apart by the pointers the host hands out for
// it, with the answers noted of it.
#include "Walk.h"

namespace lucompat_capture {

Walk::Walk(CapturedSession& session) : _session(session) { AskWorkspaceMode(); }

Walk::~Walk() = default;

void Walk::NoteHost(std::string op, HRESULT result) {
  if (result == S_OK) return;
  for (const Answer& a : _session.host_answers)
    if (a.op == op) return;
  _session.host_answers.push_back({std::move(op), result});
}

void Walk::Note(int index, std::string op, HRESULT result) {
  std::vector<Answer>& answers = _objects[static_cast<std::size_t>(index)].answers;
  for (const Answer& a : answers)
    if (a.op == op) return;
  answers.push_back({std::move(op), result});
}

void Walk::Keep(int index, int iface, Held<VEXBaseUnknown>&& p) {
  if (!p) return;
  Seen& o = _objects[static_cast<std::size_t>(index)];
  // A pointer held already: the duplicate reference goes with `p`.
  for (const Held<VEXBaseUnknown>& kept : o.ptr)
    if (kept.get() == p.get() && (iface < 0 || o.ptr[iface])) return;
  for (const Held<VEXBaseUnknown>& kept : o.more)
    if (kept.get() == p.get()) return;
  _known.emplace(p.get(), index);
  if (iface >= 0 && !o.ptr[iface])
    o.ptr[iface] = std::move(p);
  else
    o.more.push_back(std::move(p));
}

int Walk::Meet(VEXBaseUnknown* pointer, int via, bool offered) {
  if (!pointer) return kNull;
  Held<VEXBaseUnknown> p(pointer);
  int index = kNull;
  if (auto it = _known.find(p.get()); it != _known.end()) {
    index = it->second;
    Keep(index, via, std::move(p));
  } else {
    // Who it is: its component first, then every interface it offers.
    Held<VEXBaseUnknown> got[kIfaces];
    HRESULT query[kIfaces] = {};
    for (int i = 0; i < kIfaces && index == kNull; ++i) {
      void* q = nullptr;
      query[i] = Query(p.get(), i, &q);
      got[i] = Held<VEXBaseUnknown>(AsBase(i, q));
      if (got[i])
        if (auto found = _known.find(got[i].get()); found != _known.end()) index = found->second;
    }
    if (index == kNull) {
      index = static_cast<int>(_objects.size());
      Seen& o = _objects.emplace_back();
      for (int i = 0; i < kIfaces; ++i) {
        o.asked[i] = true;
        o.query[i] = query[i];
        o.offers[i] = static_cast<bool>(got[i]);
      }
    }
    for (int i = 0; i < kIfaces; ++i) Keep(index, i, std::move(got[i]));
    Keep(index, via, std::move(p));
  }
  if (offered && via >= 0) _objects[static_cast<std::size_t>(index)].offers[via] = true;
  Probe(index);
  Queue(index);
  return index;
}

void Walk::Finish() {
  AskBestSoFar();
  Describe();
}

}  // namespace lucompat_capture
