// Root expansion: the root first, then its reference tree or occurrence tree,
// level by level, or the component of a standalone representation.
#include <cstdint>
#include <vector>

#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"
#include "engine/Prefetch.h"
#include "scope/LevelSteps.h"

namespace {

// The first node seen with each identity: an open-addressing table keyed by
// the (never null) identity pointer, kept at most half full.
class FirstNodes {
 public:
  FirstNodes() : _slots(64) {}

  /// The node recorded for `identity`; records `node` when there is none yet,
  /// and then sets `inserted`.
  std::uint32_t FindOrInsert(const void* identity, std::uint32_t node, bool& inserted) {
    Reserve(1);
    Slot& slot = Find(identity);
    inserted = slot.identity == nullptr;
    if (inserted) {
      slot = {identity, node};
      ++_size;
    }
    return slot.node;
  }
  std::size_t size() const { return _size; }

  /// Makes room for `more` identities, so that the table does not move while
  /// they are added.
  void Reserve(std::size_t more) {
    while (2 * (_size + more) > _slots.size()) Grow();
  }
  /// Starts loading the slot where a search for `identity` begins: a large
  /// table is out of the cache, and a level's identities are known ahead.
  void Prefetch(const void* identity) const { lucompat::Prefetch(&_slots[Home(identity)]); }

 private:
  struct Slot {
    const void* identity = nullptr;
    std::uint32_t node = 0;
  };

  std::size_t Home(const void* identity) const {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(identity);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & (_slots.size() - 1);
  }

  Slot& Find(const void* identity) {
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = Home(identity);; i = (i + 1) & mask) {
      if (_slots[i].identity == identity || _slots[i].identity == nullptr) return _slots[i];
    }
  }

  void Grow() {
    std::vector<Slot> old(_slots.size() * 2);
    old.swap(_slots);
    for (const Slot& slot : old) {
      if (slot.identity != nullptr) Find(slot.identity) = slot;
    }
  }

  std::vector<Slot> _slots;
  std::size_t _size = 0;
};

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
// Every element of every level is a node with a link to the node it stems
// from. The first node seen with an identity is that identity's
// representative; a later node with the same identity closes a cycle when the
// representative is among its ancestors, which a level-ancestor query over
// skew-binary jump links answers in O(log depth) without walking the chain.
// Nodes whose identity is new, or first seen at their own depth, cost O(1).
//
// The representative alone suffices while the host answers the same for the
// same object. As a guard against a host that does not, a level deeper than
// the number of distinct identities seen proves a repetition on every chain
// reaching it.
class AncestryGuard {
 public:
  explicit AncestryGuard(const void* root_identity) {
    _nodes.push_back({0, 0, 0});
    bool inserted = false;
    _first.FindOrInsert(root_identity, 0, inserted);
  }

  /// Adds the level a step has just built; true when it closes a cycle.
  bool AddLevel(const lucompat_scope::LevelOrigins& origins) {
    const auto level_begin = static_cast<std::uint32_t>(_nodes.size());
    bool cycle = false;
    const std::size_t count = origins.parent.size();
    constexpr auto kAhead = static_cast<std::size_t>(lucompat::kPrefetchDistance);
    _first.Reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) _first.Prefetch(origins.identity[k + kAhead]);
      const std::uint32_t parent = _level_begin + static_cast<std::uint32_t>(origins.parent[k] - 1);
      const std::uint32_t node = AddChild(parent);
      bool inserted = false;
      const std::uint32_t first = _first.FindOrInsert(origins.identity[k], node, inserted);
      if (inserted || cycle) continue;
      if (_nodes[first].depth < _nodes[node].depth && AncestorAt(parent, _nodes[first].depth) == first) cycle = true;
    }
    _level_begin = level_begin;
    ++_depth;
    if (!origins.parent.empty() && _depth + 1 > _first.size()) cycle = true;
    return cycle;
  }

 private:
  struct Node {
    std::uint32_t parent;
    std::uint32_t jump;
    std::uint32_t depth;
  };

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
  FirstNodes _first;
  std::uint32_t _level_begin = 0;
  std::size_t _depth = 0;
};

// Expands the tree below `top` (whose reference the call takes over), one
// level step per level, until a level passes nothing on, a step fails or a
// cycle shows.
template <class Nav, class Step>
HRESULT ExpandTree(LuCompatibilityIntCmdEngine& engine, const VEXIPLMComponent* root, Nav* top,
                   VEXListPtrVEXIPLMComponent& components, Step step) {
  VEXListPtr<Nav> next_level(0);
  next_level.Append(top);
  AncestryGuard guard(root);
  lucompat_scope::LevelOrigins origins;
  HRESULT result = S_OK;
  do {
    VEXListPtr<Nav> level(next_level);
    next_level.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
    origins.Clear();
    result = step(engine, level, components, next_level, &origins);
    lucompat::ReleaseAndClear(level);
    if (guard.AddLevel(origins)) {
      LUCOMPAT_ERROR(
          "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cycle in the product structure, the root cannot be "
          "expanded");
      lucompat::ReleaseAndClear(next_level);
      return E_FAIL;
    }
  } while (next_level.Size() > 0 && SUCCEEDED(result));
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
  if (SUCCEEDED(hr)) return ExpandTree(*this, root, reference, components, lucompat_scope::ExpandReferenceLevel);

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
    return ExpandTree(*this, root, occurrence, components, lucompat_scope::ExpandOccurrenceLevel);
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
