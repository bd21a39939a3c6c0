// The walk's objects: each told apart by the pointers the host hands out for
// it, with the answers noted of it.
#include "Walk.h"

#include <utility>

namespace lucompat_capture {

// The workspace mode is settled here, before an object is met, because AskIdentificator asks about
// membership in that one mode.
Walk::Walk(CapturedSession& session) : _session(session) { AskWorkspaceMode(); }

Walk::~Walk() {
  for (const Seen& o : _objects) {
    if (o.identificator) o.identificator->Release();
    for (int m = o.more; m != kNull; m = _more[static_cast<std::size_t>(m)].next)
      _more[static_cast<std::size_t>(m)].p->Release();
    // Backwards, so that the component, slot 0, is the last of the slots released.
    for (int i = kIfaces - 1; i >= 0; --i)
      if (o.ptr[i]) o.ptr[i]->Release();
  }
}

int Walk::AddObject() {
  const int index = static_cast<int>(_objects.size());
  if (!_objects.push_back(Seen{})) {
    _session.NoRoom();
    return kNull;
  }
  return index;
}

// Success codes other than S_OK are noted too, not failures alone.
void Walk::NoteHost(const char* op, HRESULT result) {
  if (result == S_OK) return;
  _session.Note(_session.host_answers, Answer{op, nullptr, -1, result});
}

void Walk::Note(int index, const Answer& answer) { _session.Note(At(index).answers, answer); }

// A return that does not store `p` leaves it full, so the caller's holder gives the reference
// back. A pointer held in another slot can still fill an empty slot `iface`; each slot then has a
// reference of its own.
void Walk::Keep(int index, int iface, Held<VEXBaseUnknown>&& p) {
  if (!p) return;
  Seen& o = At(index);
  // A pointer held already: the duplicate reference goes with `p`.
  for (VEXBaseUnknown* kept : o.ptr)
    if (kept == p.get() && (iface < 0 || o.ptr[iface])) return;
  for (int m = o.more; m != kNull; m = _more[static_cast<std::size_t>(m)].next)
    if (_more[static_cast<std::size_t>(m)].p == p.get()) return;
  if (!_known.Insert(p.get(), index)) return _session.NoRoom();
  if (iface >= 0 && !o.ptr[iface]) {
    o.ptr[iface] = p.Take();
    return;
  }
  const int added = static_cast<int>(_more.size());
  if (!_more.push_back(MorePointer{p.get(), o.more})) return _session.NoRoom();
  p.Take();
  o.more = added;
}

void Walk::KeepIdentificator(int index, Held<VEXIAdpPLMIdentificator>&& id) {
  Seen& o = At(index);
  if (!id || o.identificator) return;
  // Recorded so that Ids can recognise the object by its identificator without looking its
  // component up again.
  if (!_known.Insert(id.get(), index)) return _session.NoRoom();
  o.identificator = id.Take();
}

int Walk::Meet(VEXBaseUnknown* pointer, int via, bool offered) {
  Held<VEXBaseUnknown> p(pointer);
  if (!p || !Going()) return kNull;
  int index = _known.Find(p.get());
  if (index != kNull) {
    Keep(index, via, std::move(p));
  } else {
    // Who it is: its component first, then every interface it offers.
    Held<VEXBaseUnknown> got[kIfaces];
    HRESULT query[kIfaces] = {};
    // Stops at the first pointer already known: if the component is unknown but interface 1 is
    // known, interfaces 2 to 8 are not asked, and the pointers got so far are kept for that
    // object.
    for (int i = 0; i < kIfaces && index == kNull; ++i) {
      void* q = nullptr;
      query[i] = Query(p.get(), i, &q);
      got[i] = Held<VEXBaseUnknown>(AsBase(i, q));
      if (got[i]) index = _known.Find(got[i].get());
    }
    if (index == kNull) {
      index = AddObject();
      if (index == kNull) return kNull;
      Seen& o = At(index);
      // An object is new only when all nine queries ran, so each slot of `query` holds a real
      // answer.
      for (int i = 0; i < kIfaces; ++i) {
        o.asked[i] = true;
        o.query[i] = query[i];
        o.offers[i] = static_cast<bool>(got[i]);
        o.answered_null[i] = SUCCEEDED(query[i]) && !got[i];
      }
    }
    for (int i = 0; i < kIfaces; ++i) Keep(index, i, std::move(got[i]));
    Keep(index, via, std::move(p));
  }
  if (!Going()) return kNull;
  if (offered && via >= 0) At(index).offers[via] = true;
  Probe(index);
  Queue(index);
  return index;
}

void Walk::Finish() {
  if (!Going()) return;
  // AskBestSoFar can still change an object's `bsf`, so it comes before Describe.
  AskBestSoFar();
  Describe();
}

}  // namespace lucompat_capture
