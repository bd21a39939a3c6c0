// Root expansion: the root first, then its reference tree or occurrence tree,
// level by level, or the component of a standalone representation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "engine/Prefetch.h"
#include "scope/FirstNodes.h"
#include "scope/LevelSteps.h"

namespace {

// Tells, level by level, whether an element passed on to the next level
// repeats the identity of one of its own ancestors (a cycle, which would make
// the expansion endless). Using a sub-assembly several times is no cycle.
// An element's identity is the component of the reference behind it (a
// reference's own, the reference an occurrence stands for), not the
// occurrence object: a host's occurrence tree mirrors its reference tree, so
// two occurrences on one chain that stand for the same reference mean that
// the reference contains itself, and on a host that chain never ends. Such a
// chain is a cycle even where the stand-in's occurrences, listed one by one
// in a session, stop after a few levels.
//
// Only an element that turns out to have children (one the next level stems
// from) can be an ancestor, so only those become nodes, each with a link to
// the node it stems from, when the level below them is added. The first node
// recorded with an identity is that identity's representative; an element of
// the new level closes a cycle when the representative of its identity is
// among its ancestors, which a level-ancestor query over skew-binary jump
// links answers in O(log depth) without walking the chain. An element whose
// identity has no node yet, or whose representative lies deeper, costs one
// search of the table.
//
// The representative alone suffices while the host answers the same for the
// same object. As a guard against a host that does not, a level deeper than
// the number of identities recorded proves a repetition among the ancestors
// of every element reaching it.
class AncestryGuard {
 public:
  /// Starts the expansion of a root; whatever an earlier one recorded is
  /// forgotten, its buffers kept.
  void Start(const void* root_identity) {
    _nodes.clear();
    _first.Clear();
    _level_identity.clear();
    _level_from.clear();
    _depth = 0;
    _nodes.push_back({0, 0, 0});
    _first.Insert(root_identity, 0);
    // The root's level: the root, whose node is made.
    _level_identity.push_back(root_identity);
    _level_from.push_back(0);
  }

  /// Nodes made so far.
  std::size_t size() const { return _nodes.size(); }

  /// Gives back the room of every buffer.
  void Shrink() {
    std::vector<Node>().swap(_nodes);
    _first.Shrink();
    std::vector<const void*>().swap(_level_identity);
    std::vector<std::uint32_t>().swap(_level_from);
    std::vector<std::uint32_t>().swap(_next_from);
  }

  /// Adds the level a step has just built; true when it closes a cycle.
  bool AddLevel(const lucompat_scope::LevelOrigins& origins) {
    const std::size_t count = origins.parent.size();
    constexpr auto kAhead = static_cast<std::size_t>(lucompat::kPrefetchDistance);
    // Each element of the level above may become a node, at most one per
    // element of the new level: room for that many. The last level, which
    // reports no element, makes no room.
    _first.Reserve(std::min(_level_identity.size(), count));
    _next_from.resize(count);
    // The step reports the elements of the level above in order, so a
    // position other than the last one seen is a new parent.
    std::size_t parent_position = SIZE_MAX;
    std::uint32_t parent = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) _first.Prefetch(origins.identity[k + kAhead]);
      const auto position = static_cast<std::size_t>(origins.parent[k] - 1);
      if (position != parent_position) {
        parent_position = position;
        parent = NodeOf(position);
      }
      _next_from[k] = parent;
      const std::uint32_t first = _first.Find(origins.identity[k]);
      if (first != lucompat_scope::FirstNodes::kNone && _nodes[first].depth <= _nodes[parent].depth &&
          AncestorAt(parent, _nodes[first].depth) == first)
        return true;
    }
    ++_depth;
    if (count > 0 && _depth > _first.size()) return true;
    _level_identity.assign(origins.identity.begin(), origins.identity.end());
    _level_from.swap(_next_from);
    return false;
  }

 private:
  struct Node {
    std::uint32_t parent;
    std::uint32_t jump;
    std::uint32_t depth;
  };

  // The node of element `position` of the level above, made now, as the
  // element turns out to have children. The root's node is made already.
  std::uint32_t NodeOf(std::size_t position) {
    if (_depth == 0) return 0;
    const std::uint32_t node = AddChild(_level_from[position]);
    _first.Insert(_level_identity[position], node);
    return node;
  }

  std::uint32_t AddChild(std::uint32_t parent) {
    const Node p = _nodes[parent];
    const Node j = _nodes[p.jump];
    const std::uint32_t jump = (p.depth - j.depth == j.depth - _nodes[j.jump].depth) ? j.jump : parent;
    _nodes.push_back({parent, jump, p.depth + 1});
    return static_cast<std::uint32_t>(_nodes.size() - 1);
  }

  // The ancestor-or-self of `node` at `depth` (not greater than its own).
  std::uint32_t AncestorAt(std::uint32_t node, std::uint32_t depth) const {
    while (_nodes[node].depth > depth) {
      const Node& n = _nodes[node];
      node = _nodes[n.jump].depth >= depth ? n.jump : n.parent;
    }
    return node;
  }

  std::vector<Node> _nodes;
  lucompat_scope::FirstNodes _first;
  // Each element of the last level added: its identity and the node it stems
  // from; and the same for the level being added.
  std::vector<const void*> _level_identity;
  std::vector<std::uint32_t> _level_from;
  std::vector<std::uint32_t> _next_from;
  std::size_t _depth = 0;
};

// What a root expansion reuses from level to level, besides the level lists:
// the origins the level steps report and the cycle guard's buffers. One set
// is kept per thread, so that the roots of an editor check, expanded one
// after the other, make no new ones; after an expansion that made them large
// they are given back.
struct ExpansionBuffers {
  static constexpr std::size_t kKeep = 4096;  // elements kept at most, per buffer

  AncestryGuard guard;
  lucompat_scope::LevelOrigins origins;
  std::size_t largest = 0;  // elements of the largest level since the last shrink
  bool in_use = false;

  void ShrinkIfLarge() {
    if (largest <= kKeep && guard.size() <= kKeep) return;
    guard.Shrink();
    origins.Shrink();
    largest = 0;
  }
};

// The calling thread's buffers, or, when an expansion on this thread is
// using them already (a host calling back into an engine), buffers of its
// own.
class ExpansionBuffersLease {
 public:
  ExpansionBuffersLease() {
    thread_local ExpansionBuffers kept;
    if (kept.in_use) {
      _own = std::make_unique<ExpansionBuffers>();
      _buffers = _own.get();
    } else {
      _buffers = &kept;
    }
    _buffers->in_use = true;
  }
  ~ExpansionBuffersLease() {
    _buffers->ShrinkIfLarge();
    _buffers->in_use = false;
  }
  ExpansionBuffersLease(const ExpansionBuffersLease&) = delete;
  ExpansionBuffersLease& operator=(const ExpansionBuffersLease&) = delete;

  ExpansionBuffers& operator*() const { return *_buffers; }

 private:
  ExpansionBuffers* _buffers = nullptr;
  std::unique_ptr<ExpansionBuffers> _own;
};

// Expands the tree below `top` (whose reference the call takes over), one
// level step per level, until a level passes nothing on, a step fails or a
// cycle shows. The two level lists trade places at every level: the next
// level becomes the current one as it is, and the emptied current list takes
// the level after.
template <class List, class Nav, class Step>
HRESULT ExpandTree(LuCompatibilityIntCmdEngine& engine, const VEXIPLMComponent* root, Nav* top,
                   VEXListPtrVEXIPLMComponent& components, Step step) {
  const ExpansionBuffersLease lease;
  ExpansionBuffers& buffers = *lease;
  List lists[2] = {List(0), List(0)};
  List* level = &lists[0];
  List* next_level = &lists[1];
  lucompat_scope::LevelOrigins& origins = buffers.origins;
  AncestryGuard& guard = buffers.guard;
  next_level->Append(top);
  guard.Start(root);
  HRESULT result = S_OK;
  do {
    std::swap(level, next_level);
    buffers.largest = std::max(buffers.largest, static_cast<std::size_t>(level->Size()));
    origins.Clear();
    result = step(engine, *level, components, *next_level, &origins);
    lucompat::ReleaseAndClear(*level);
    if (guard.AddLevel(origins)) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cycle in the product structure, the root cannot be "
          "expanded");
      lucompat::ReleaseAndClear(*next_level);
      return E_FAIL;
    }
  } while (next_level->Size() > 0 && SUCCEEDED(result));
  // A step that failed on a level it was handed would leave the level after
  // it pending: its references go back too, and the lists are left empty.
  lucompat::ReleaseAndClear(*next_level);
  LUCOMPAT_LEAVE(
      "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - %d Components have just been added to the list of component "
      "to process",
      components.Size());
  return result;
}

}  // namespace

HRESULT LuCompatibilityIntCmdEngine::GetComponentsUnderRoot(VEXIPLMComponent* root,
                                                            VEXListPtrVEXIPLMComponent& components) {
  LUCOMPAT_ENTER("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot");
  if (root == nullptr) {
    LUCOMPAT_ERROR("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No Root as entrance point");
    return E_FAIL;
  }
  root->AddRef();
  components.Append(root);

  VEXIPLMNavReference* reference = nullptr;
  HRESULT hr = root->QueryInterface(IID_VEXIPLMNavReference, reinterpret_cast<void**>(&reference));
  if (SUCCEEDED(hr))
    return ExpandTree<VEXListPtrVEXIPLMNavReference>(*this, root, reference, components,
                                                     lucompat_scope::ExpandReferenceLevel);

  VEXIPLMNavOccurrence* occurrence = nullptr;
  const HRESULT occurrence_query =
      root->QueryInterface(IID_VEXIPLMNavOccurrence, reinterpret_cast<void**>(&occurrence));
  if (SUCCEEDED(occurrence_query) && occurrence != nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - We are in Silver Editor, navigating on occurence ");
    _occurrenceMode = 1;
    VEXListPtrVEXIPLMNavOccurrence children(0);
    const HRESULT listed = occurrence->ListChildren(children);
    const bool has_children = SUCCEEDED(listed) && children.Size() > 0;
    lucompat::ReleaseAndClear(children);
    if (!has_children) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No children under occurrence (Root may need Open and "
          "Expand All)");
      occurrence->Release();
      return E_FAIL;
    }
    return ExpandTree<VEXListPtrVEXIPLMNavOccurrence>(*this, root, occurrence, components,
                                                      lucompat_scope::ExpandOccurrenceLevel);
  }

  VEXIPLMNavRepReference* rep_reference = nullptr;
  hr = root->QueryInterface(IID_VEXIPLMNavRepReference, reinterpret_cast<void**>(&rep_reference));
  if (SUCCEEDED(hr) && rep_reference != nullptr) {
    LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - This is a standalone rep");
    VEXIPLMComponent* component = nullptr;
    const HRESULT component_query =
        rep_reference->QueryInterface(IID_VEXIPLMComponent, reinterpret_cast<void**>(&component));
    if (SUCCEEDED(component_query) && component != nullptr) {
      components.Append(component);
      LUCOMPAT_LOG(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - A Rep Reference has just been added to the component "
          "list");
    }
    rep_reference->Release();
    return component_query;
  }

  LUCOMPAT_ERROR(
      "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence or "
      "VEXIPLMNavRepReference");
  // A root that offers none of the three was not expanded: never report that
  // as a success, even when the occurrence query answered success with no
  // interface.
  return FAILED(occurrence_query) ? occurrence_query : E_FAIL;
}
