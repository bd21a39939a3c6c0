// Opening a root: whether the engine's expansion of it fails, and what the
// opener loads when it does.
#include "Walk.h"

namespace lucompat_capture {

namespace {

using lucompat_runtime::PluginArray;

// Whether a cycle is reachable from `start` in the graph of `nodes` nodes
// whose node `n` has count(n) edges, the k-th to link(n, k) (kNull targets
// ignored): depth first, a node reached again while it is still being walked
// lies on a cycle. False, with `no_room` set, when the heap has no room.
template <class Count, class Link>
bool CycleFrom(int start, std::size_t nodes, Count count, Link link, bool& no_room) {
  enum : char { kWhite, kGrey, kBlack };
  struct Step {
    int node, next;  // the node and its next edge to follow
  };
  PluginArray<char> colour;
  PluginArray<Step> stack;
  if (!colour.assign(nodes, kWhite) || !stack.push_back(Step{start, 0})) {
    no_room = true;
    return false;
  }
  colour[static_cast<std::size_t>(start)] = kGrey;
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == count(top.node)) {
      colour[static_cast<std::size_t>(top.node)] = kBlack;
      stack.pop_back();
      continue;
    }
    const int next = link(top.node, top.next++);
    if (next == kNull) continue;
    if (colour[static_cast<std::size_t>(next)] == kGrey) return true;
    if (colour[static_cast<std::size_t>(next)] == kWhite) {
      colour[static_cast<std::size_t>(next)] = kGrey;
      if (!stack.push_back(Step{next, 0})) {
        no_room = true;
        return false;
      }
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
bool Walk::OnCycle(int root, bool occurrences) {
  const std::size_t n = _objects.size();
  bool cycle_no_room = false;  // CycleFrom had no room
  auto child = [&](int index, int k) { return _session.Link(At(index).children, k); };
  if (!occurrences) {
    // A reference's children, then the reference it is an instance of.
    const bool cycle = CycleFrom(
        root, n, [&](int index) { return At(index).children.count + 1; },
        [&](int index, int k) { return k < At(index).children.count ? child(index, k) : At(index).of; },
        cycle_no_room);
    if (cycle_no_room) _session.NoRoom();
    return cycle;
  }
  // Occurrences by the reference each stands for: the edges between those
  // of the occurrences reached from the root, by their source.
  auto identity = [&](int index) { return index == root || At(index).reference == kNull ? index : At(index).reference; };
  auto no_room = [&] {
    _session.NoRoom();
    return false;
  };
  PluginArray<char> reached;
  PluginArray<int> pending, first_edge, edges;
  if (!reached.assign(n, 0) || !pending.push_back(root) || !first_edge.assign(n + 1, 0)) return no_room();
  reached[static_cast<std::size_t>(root)] = 1;
  PluginArray<int> order;  // the occurrences reached
  while (!pending.empty()) {
    const int index = pending.back();
    pending.pop_back();
    if (!order.push_back(index)) return no_room();
    for (int k = 0; k < At(index).children.count; ++k) {
      const int c = child(index, k);
      if (c == kNull) continue;
      ++first_edge[static_cast<std::size_t>(identity(index)) + 1];
      if (!reached[static_cast<std::size_t>(c)]) {
        reached[static_cast<std::size_t>(c)] = 1;
        if (!pending.push_back(c)) return no_room();
      }
    }
  }
  for (std::size_t i = 1; i <= n; ++i) first_edge[i] += first_edge[i - 1];
  PluginArray<int> filled;
  if (!edges.resize(static_cast<std::size_t>(first_edge[n])) || !filled.assign(n, 0)) return no_room();
  for (int index : order) {
    const auto from = static_cast<std::size_t>(identity(index));
    for (int k = 0; k < At(index).children.count; ++k) {
      const int c = child(index, k);
      if (c == kNull) continue;
      edges[static_cast<std::size_t>(first_edge[from] + filled[from]++)] = identity(c);
    }
  }
  const bool cycle = CycleFrom(
      root, n,
      [&](int index) {
        return first_edge[static_cast<std::size_t>(index) + 1] - first_edge[static_cast<std::size_t>(index)];
      },
      [&](int index, int k) { return edges[static_cast<std::size_t>(first_edge[static_cast<std::size_t>(index)] + k)]; },
      cycle_no_room);
  if (cycle_no_room) _session.NoRoom();
  return cycle;
}

bool Walk::ExpansionFails(int index) {
  const Seen& o = At(index);
  if (SUCCEEDED(o.query[kNavReference])) return OnCycle(index, false);
  if (SUCCEEDED(o.query[kNavOccurrence]) && o.ptr[kNavOccurrence])
    return !o.listed || o.children.count == 0 || OnCycle(index, true);
  if (SUCCEEDED(o.query[kNavRepReference]) && o.ptr[kNavRepReference]) return FAILED(o.query[kComponent]);
  return true;
}

void Walk::Open(int index, VEXOmbLifeCycleRootsBag& bag) {
  Seen& o = At(index);
  if (o.opened) return;
  o.opened = true;
  // Without an identificator the opener refuses the root before it asks
  // anything of it.
  if (!o.identificator) return;
  VEXPLMComponentData data;
  VEXAdpProtectedOpener opener(VEXAdpProtectedCompletionParametersFactory::Authoring(), nullptr);
  const HRESULT added = opener.AddElement(o.identificator);
  if (added != S_OK) Note(index, "AddElement", added);
  if (FAILED(added)) return;
  const HRESULT opened = opener.CompleteAndOpen(data, bag, nullptr);
  if (opened != S_OK) Note(index, "CompleteAndOpen", opened);
  if (FAILED(opened)) return;
  // The engine only looks at what an opening loads, it does not navigate it.
  const bool navigate = _navigate;
  _navigate = false;
  PluginArray<int> loaded;
  while (Going()) {
    void* p = nullptr;
    const HRESULT next = data.Next(IID_VEXIPLMComponent, &p);
    Held<VEXBaseUnknown> component(AsBase(kComponent, p));
    if (next != S_OK || !component) break;
    const int met = Meet(component.Take(), kComponent);
    if (Going() && !loaded.push_back(met)) _session.NoRoom();
  }
  _navigate = navigate;
  if (Going() && (loaded.size() != 1 || loaded[0] != index)) {
    Seen& opened_root = At(index);
    opened_root.has_opens = true;
    _session.AddLinks(loaded, opened_root.opens);
  }
}

}  // namespace lucompat_capture
