// Root expansion as the editor entry and GetComponentsUnderRoot run it, with
// the buffers the expansion reuses from level to level and root to root owned
// by the caller, so that a check expanding several roots makes them once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LuCompatibilityIntCmdEngine.h"
#include "PluginArray.h"
#include "engine/Prefetch.h"
#include "scope/FirstNodes.h"
#include "scope/GrowingArray.h"
#include "scope/LevelSteps.h"

namespace lucompat_scope {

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
// As long as every level has had one element, the nodes form one path from
// the root: the node at depth d is node d, its parent d - 1, and the ancestor
// of any of them at a depth is the node of that depth. Those nodes are not
// stored (a chain of a million levels would otherwise keep a record per
// level); only the nodes made once a level has more than one element are,
// numbered on from the path's, and their jumps treat the path's node they
// hang from as a root, which a level-ancestor query reaches in O(log depth)
// and then answers at once.
//
// The representative alone suffices while the host answers the same for the
// same object. As a guard against a host that does not, a level deeper than
// the number of identities recorded proves a repetition among the ancestors
// of every element reaching it.
//
// The guard's room comes from the plug-in heap. When the heap has no more,
// Start or AddLevel says so and the expansion ends; the guard is then only
// started again.
class AncestryGuard {
 public:
  /// What adding a level found.
  enum class Level { kAdded, kCycle, kNoRoom };

  /// Starts the expansion of a root; whatever an earlier one recorded is
  /// forgotten, its room kept. False when the heap has no room for it.
  [[nodiscard]] bool Start(const VEXIPLMComponent* root_identity) {
    _nodes.clear();
    _first.Clear();
    _level.clear();
    _level_from.clear();
    _depth = 0;
    // The root's node, the first of the path.
    _path = 1;
    _on_path = true;
    if (!_first.Reserve(1)) return false;
    _first.Add(root_identity);
    // The root's level: the root, whose node is made.
    return _level.push_back({0, root_identity}) && _level_from.push_back(0);
  }

  /// Nodes made so far.
  std::size_t size() const { return _path + _nodes.size(); }

  /// Adds the level a step has just built: kCycle when it closes a cycle.
  /// The guard keeps the level's origins, trading its own emptied list for
  /// `origins.of`, which the next step clears anyway.
  Level AddLevel(lucompat_scope::LevelOrigins& origins) {
    if (origins.size() == 1 && _level.size() == 1) return AddOnlyChild(origins[0].identity);
    return AddAnyLevel(origins);
  }

 private:
  // AddLevel for a level of any size below a level of any size.
  Level AddAnyLevel(lucompat_scope::LevelOrigins& origins) {
    const std::size_t count = origins.size();
    constexpr auto kAhead = static_cast<std::size_t>(lucompat::kPrefetchDistance);
    // Each element of the level above may become a node, at most one per
    // element of the new level: room for that many. The last level, which
    // reports no element, makes no room.
    const std::size_t new_nodes = std::min(_level.size(), count);
    if (!_first.Reserve(new_nodes) || !_nodes.make_room(new_nodes) || !_next_from.resize(count)) return Level::kNoRoom;
    // The level above may still be the path's last (its only element's node
    // is made on the path); below a level of several elements it ends.
    const bool on_path = _on_path;
    _on_path = false;
    // The step reports the elements of the level above in order, so a
    // position other than the last one seen is a new parent.
    std::size_t parent_position = SIZE_MAX;
    std::uint32_t parent = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) _first.Prefetch(origins[k + kAhead].identity);
      const auto position = static_cast<std::size_t>(origins[k].parent - 1);
      if (position != parent_position) {
        parent_position = position;
        parent = NodeOf(position, on_path);
      }
      _next_from[k] = parent;
      if (Repeats(origins[k].identity, parent)) return Level::kCycle;
    }
    ++_depth;
    if (count > 0 && _depth > _first.size()) return Level::kCycle;
    _level.swap(origins.of);
    _level_from.swap(_next_from);
    return Level::kAdded;
  }

  // A level of one element below a level of one element, as every level of a
  // chain is: what the general case does, without its buffers.
  Level AddOnlyChild(const VEXIPLMComponent* identity) {
    if (!_first.Reserve(1) || (!_on_path && !_nodes.make_room(1))) return Level::kNoRoom;
    const std::uint32_t parent = NodeOf(0, _on_path);
    if (Repeats(identity, parent)) return Level::kCycle;
    ++_depth;
    if (_depth > _first.size()) return Level::kCycle;
    _level[0].identity = identity;
    _level_from[0] = parent;
    return Level::kAdded;
  }

  // Whether an element with `identity` below node `parent` repeats the
  // identity of one of its ancestors: the first node recorded with it is
  // `parent` or above it.
  bool Repeats(const void* identity, std::uint32_t parent) {
    const std::uint32_t first = _first.Find(identity);
    if (first == lucompat_scope::FirstNodes::kNone) return false;
    const std::uint32_t depth = DepthOf(first);
    return depth <= DepthOf(parent) && AncestorAt(parent, depth) == first;
  }

  // A node keeps the depth of its jump beside its own, so that neither
  // making a child nor a level-ancestor query reads the node a jump leads to
  // only for its depth.
  struct Node {
    std::uint32_t parent;
    std::uint32_t jump;
    std::uint32_t depth;
    std::uint32_t jump_depth;
  };

  // The node of element `position` of the level above, made now, as the
  // element turns out to have children: the path's next one while
  // `on_path`. The table numbers the nodes as the guard makes them, one
  // after the other. The root's node is made already; room for the others
  // was made (AddLevel).
  std::uint32_t NodeOf(std::size_t position, bool on_path) {
    if (_depth == 0) return 0;
    const std::uint32_t node = on_path ? static_cast<std::uint32_t>(_path++) : AddChild(_level_from[position]);
    _first.Add(_level[position].identity);
    return node;
  }

  // Node `node` as stored, or as a path's node would be: one that its
  // children's jumps treat as a root (its jump itself).
  Node NodeAt(std::uint32_t node) const {
    if (node < _path) return {node == 0 ? 0 : node - 1, node, node, node};
    return _nodes[node - _path];
  }
  std::uint32_t DepthOf(std::uint32_t node) const { return node < _path ? node : _nodes[node - _path].depth; }

  // Skew-binary jump links: a child jumps as far as its parent's jump and
  // that jump's own together when those two are of one length, else to its
  // parent. The node the new child's jump leads to is the one its own first
  // child will read: it is loaded now, while the host answers the next level.
  std::uint32_t AddChild(std::uint32_t parent) {
    const Node p = NodeAt(parent);
    const Node j = NodeAt(p.jump);
    const bool skip = p.depth - p.jump_depth == p.jump_depth - j.jump_depth;
    const Node child{parent, skip ? j.jump : parent, p.depth + 1, skip ? j.jump_depth : p.depth};
    _nodes.push_back_in_room(child);
    if (child.jump >= _path) lucompat::Prefetch(&_nodes[child.jump - _path]);
    return static_cast<std::uint32_t>(_path + _nodes.size() - 1);
  }

  // The ancestor-or-self of `node` at `depth` (not greater than its own):
  // along the stored nodes' links up to the path, where the node of that
  // depth is the answer.
  std::uint32_t AncestorAt(std::uint32_t node, std::uint32_t depth) const {
    while (node >= _path) {
      const Node& n = _nodes[node - _path];
      if (n.depth <= depth) return node;
      node = n.jump_depth >= depth ? n.jump : n.parent;
    }
    return depth;
  }

  GrowingArray<Node> _nodes;
  lucompat_scope::FirstNodes _first;
  // Each element of the last level added: its origin (of which the guard
  // reads the identity) and the node it stems from; and the node each
  // element of the level being added stems from.
  lucompat_runtime::PluginArray<lucompat_scope::LevelOrigin> _level;
  lucompat_runtime::PluginArray<std::uint32_t> _level_from;
  lucompat_runtime::PluginArray<std::uint32_t> _next_from;
  std::size_t _depth = 0;
  // The nodes of the path from the root, which are not stored, and whether
  // the last level added still lies on it (every level so far of one
  // element).
  std::size_t _path = 1;
  bool _on_path = true;
};

// What a root expansion reuses from level to level, besides the level lists:
// the origins the level steps report and the cycle guard's buffers. The call
// that drives the expansions owns them (the editor entry, for all its roots),
// so that the roots expanded one after the other make no new ones.
struct ExpansionBuffers {
  AncestryGuard guard;
  LevelOrigins origins;
  /// Set when the last expansion ended because the heap had no room for
  /// these buffers (its E_OUTOFMEMORY, not a host's answer).
  bool no_room = false;
};

/// GetComponentsUnderRoot with the caller's buffers: appends `root` and
/// everything below it to `components`, and sets `occurrence_mode` (the
/// engine's flag) to 1 when the root is navigated as an occurrence.
/// E_OUTOFMEMORY, with `buffers.no_room` set, when the heap had no room for
/// the buffers: the expansion ended there, with its level lists given back
/// (what it appended to `components` stays, with its references, for the
/// list's owner).
HRESULT ExpandRoot(LuCompatibilityIntCmdEngine& engine, unsigned char& occurrence_mode, VEXIPLMComponent* root,
                   VEXListPtrVEXIPLMComponent& components, ExpansionBuffers& buffers);

}  // namespace lucompat_scope
