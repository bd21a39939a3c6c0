// Opening a root: whether the engine's expansion of it fails, and what the
// opener loads when it does.
#include "Walk.h"

namespace lucompat_capture {

namespace {

// Whether a cycle is reachable from `start` in the graph `links` gives the
// edges of (kNull targets ignored): depth first, a node reached again while
// it is still being walked lies on a cycle.
template <class Links>
bool CycleFrom(int start, std::size_t nodes, Links links) {
  enum : char { kWhite, kGrey, kBlack };
  std::vector<char> colour(nodes, kWhite);
  std::vector<std::pair<int, std::vector<int>>> stack;
  stack.emplace_back(start, links(start));
  colour[static_cast<std::size_t>(start)] = kGrey;
  while (!stack.empty()) {
    if (stack.back().second.empty()) {
      colour[static_cast<std::size_t>(stack.back().first)] = kBlack;
      stack.pop_back();
      continue;
    }
    const int next = stack.back().second.back();
    stack.back().second.pop_back();
    if (next == kNull) continue;
    if (colour[static_cast<std::size_t>(next)] == kGrey) return true;
    if (colour[static_cast<std::size_t>(next)] == kWhite) {
      colour[static_cast<std::size_t>(next)] = kGrey;
      stack.emplace_back(next, links(next));
    }
  }
  return false;
}

}  // namespace

// The engine gives up a root whose expansion meets an ancestor again: in a
// reference tree a reference below itself, in an occurrence tree an
// occurrence that stands for the same reference as one above it (the root
// standing for itself). Both are judged here on links that hold at least the
// engine's, so a root is opened whenever the engine may give it up; opening
// one more root than the engine would changes nothing a replay shows.
bool Walk::OnCycle(int root, bool occurrences) const {
  const std::size_t n = _objects.size();
  auto seen = [&](int index) -> const Seen& { return _objects[static_cast<std::size_t>(index)]; };
  if (!occurrences)
    return CycleFrom(root, n, [&](int index) {
      std::vector<int> out = seen(index).children;
      out.push_back(seen(index).of);
      return out;
    });
  // Occurrences by the reference each stands for.
  auto identity = [&](int index) {
    return index == root || seen(index).reference == kNull ? index : seen(index).reference;
  };
  std::vector<std::vector<int>> edges(n);
  std::vector<char> reached(n, 0);
  std::vector<int> pending{root};
  reached[static_cast<std::size_t>(root)] = 1;
  while (!pending.empty()) {
    const int index = pending.back();
    pending.pop_back();
    for (int child : seen(index).children) {
      if (child == kNull) continue;
      edges[static_cast<std::size_t>(identity(index))].push_back(identity(child));
      if (!reached[static_cast<std::size_t>(child)]) {
        reached[static_cast<std::size_t>(child)] = 1;
        pending.push_back(child);
      }
    }
  }
  return CycleFrom(root, n, [&](int index) { return edges[static_cast<std::size_t>(index)]; });
}

bool Walk::ExpansionFails(int index) const {
  const Seen& o = _objects[static_cast<std::size_t>(index)];
  if (SUCCEEDED(o.query[kNavReference])) return OnCycle(index, false);
  if (SUCCEEDED(o.query[kNavOccurrence]) && o.ptr[kNavOccurrence])
    return !o.listed || o.children.empty() || OnCycle(index, true);
  if (SUCCEEDED(o.query[kNavRepReference]) && o.ptr[kNavRepReference]) return FAILED(o.query[kComponent]);
  return true;
}

void Walk::Open(int index, VEXOmbLifeCycleRootsBag& bag) {
  Seen& o = _objects[static_cast<std::size_t>(index)];
  if (o.opened) return;
  o.opened = true;
  // Without an identificator the opener refuses the root before it asks
  // anything of it.
  if (!o.identificator) return;
  VEXPLMComponentData data;
  VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
  const HRESULT added = opener.AddElement(o.identificator.get());
  if (added != S_OK) Note(index, "AddElement", added);
  if (FAILED(added)) return;
  const HRESULT opened = opener.CompleteAndOpen(data, bag, nullptr);
  if (opened != S_OK) Note(index, "CompleteAndOpen", opened);
  if (FAILED(opened)) return;
  // The engine only looks at what an opening loads, it does not navigate it.
  const bool navigate = _navigate;
  _navigate = false;
  std::vector<int> loaded;
  for (;;) {
    void* p = nullptr;
    const HRESULT next = data.Next(IID_VEXIPLMComponent, &p);
    Held<VEXBaseUnknown> component(AsBase(kComponent, p));
    if (next != S_OK || !component) break;
    loaded.push_back(Meet(component.Take(), kComponent));
  }
  _navigate = navigate;
  if (loaded.size() != 1 || loaded.front() != index)
    _objects[static_cast<std::size_t>(index)].opens = std::move(loaded);
}

}  // namespace lucompat_capture
