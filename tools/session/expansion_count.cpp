#include "expansion_count.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "saturating.h"

namespace lucompat {

namespace {

using hostsim::Kind;
using hostsim::LinkField;
using hostsim::Session;
using saturating::Add;
using saturating::kMax;
using saturating::Times;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The publications among the leading elements of an object's publication
// list, which the engine walks until its first null element.
std::uint64_t Publications(const Session& session, std::uint32_t object) {
  const std::size_t count = session.LinkCountAt(object, LinkField::Publications);
  std::uint64_t n = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t item = session.LinkAt(object, LinkField::Publications, k);
    if (item < 0) break;
    n += session.KindAt(static_cast<std::size_t>(item)) == Kind::Publication ? 1 : 0;
  }
  return n;
}

// What opening `root` through the protected opener appends: what it names up
// to its first null element, else itself.
std::uint64_t Opened(const Session& session, std::uint32_t root) {
  if (!session.HasOpensAt(root)) return 1;
  const std::size_t count = session.OpensCountAt(root);
  std::uint64_t n = 0;
  while (n < count && session.OpensAt(root, n) >= 0) ++n;
  return n;
}

// What the trees of one count share: for each object of the session, its
// node in the tree being expanded, and the last tree that met it as the
// identity of an occurrence. Made on the first tree, so that a session of
// many roots without children pays nothing for it.
struct Scratch {
  std::vector<std::uint32_t> node_of;      // kNone: not a node of the tree being expanded
  std::vector<std::uint32_t> identity_of;  // the number of the last tree, 0: none
  std::uint32_t tree = 0;

  void Prepare(std::size_t objects) {
    if (node_of.empty()) {
      node_of.assign(objects, kNone);
      identity_of.assign(objects, 0);
    }
    ++tree;
  }
};

// One tree the engine expands from one root. A node is a reference (a
// reference tree) or an occurrence (an occurrence tree), by its position in
// the session; its identity is what the engine's cycle guard compares: the
// root itself, then the reference behind each node.
class Tree {
 public:
  Tree(const Session& session, Scratch& scratch, std::uint32_t root, bool occurrences)
      : _session(session), _scratch(scratch), _occurrences(occurrences) {
    _scratch.Prepare(session.object_count());
    NodeOf(root, root);
    for (std::uint32_t next = 0; next < _nodes.size(); ++next) Expand(next);
  }
  ~Tree() {
    for (const Node& node : _nodes) _scratch.node_of[node.object] = kNone;
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  /// Components the expansion appends after the root's own, and whether the
  /// guard stops it at a repeated identity.
  std::pair<std::uint64_t, bool> Count() const {
    // A tree where no node is reached twice and no two nodes share an
    // identity has one path to every node and no repetition: every node's
    // components count once, and the guard never stops it.
    if (!_reached_twice && !_identity_shared) {
      std::uint64_t total = 0;
      for (const Node& node : _nodes) total = Add(total, node.own);
      return {total, false};
    }
    // In a reference tree a node is its identity, and the guard stops at the
    // first repetition: every repetition also passes through the first node
    // of its identity, whose tree is the same. In an occurrence tree nodes of
    // one identity may differ, so the guard may see a repetition only later;
    // it stops at the latest at a level deeper than the identities it has
    // seen, which is where the count stops then (so it does not fall short).
    const std::uint64_t first_repeat = FirstRepeat();
    const bool by_identities = _occurrences && first_repeat != kMax;
    const std::uint64_t stop = by_identities ? kMax : first_repeat;
    absl::flat_hash_set<std::uint32_t> seen{_nodes[0].identity};
    std::vector<std::pair<std::uint32_t, std::uint64_t>> level{{0, 1}}, next;
    absl::flat_hash_map<std::uint32_t, std::size_t> place;
    std::uint64_t total = 0, depth = 0;
    while (!level.empty() && depth < stop) {
      next.clear();
      place.clear();
      for (const auto& [node, paths] : level) {
        total = Add(total, Times(paths, _nodes[node].own));
        for (const auto& [to, uses] : Edges(node)) {
          auto [it, added] = place.try_emplace(to, next.size());
          if (added) next.emplace_back(to, 0);
          next[it->second].second = Add(next[it->second].second, Times(paths, uses));
        }
      }
      level.swap(next);
      ++depth;
      if (!by_identities) continue;
      for (const auto& entry : level) seen.insert(_nodes[entry.first].identity);
      if (!level.empty() && depth + 1 > seen.size()) return {total, true};
    }
    return {total, depth == stop && !level.empty()};
  }

 private:
  using Edge = std::pair<std::uint32_t, std::uint64_t>;  // node passed on, times
  struct Node {
    std::uint32_t object;
    std::uint32_t identity;
    std::uint64_t own = 0;  // components its level step appends
    // Its edges, a run of `_edges`: a node's edges are all made while it is
    // expanded, and nodes are expanded in turn.
    std::uint32_t edges_begin = 0, edges_end = 0;
    // The node whose edge to this one was made last (kNone: none), and that
    // edge's place in `_edges`.
    std::uint32_t edge_owner = kNone;
    std::uint32_t edge_place = 0;
  };

  struct Run {
    const Edge* first;
    const Edge* last;
    const Edge* begin() const { return first; }
    const Edge* end() const { return last; }
  };
  Run Edges(std::uint32_t n) const {
    const Edge* edges = _edges.data();
    return {edges + _nodes[n].edges_begin, edges + _nodes[n].edges_end};
  }

  std::uint32_t NodeOf(std::uint32_t object, std::uint32_t identity) {
    std::uint32_t& node = _scratch.node_of[object];
    if (node != kNone) {
      _reached_twice = true;
      return node;
    }
    node = static_cast<std::uint32_t>(_nodes.size());
    _nodes.push_back({object, identity});
    // A reference tree's node is its own identity; an occurrence's is the
    // reference behind it, which other occurrences may share.
    if (_occurrences && !_identity_shared) {
      std::uint32_t& last = _scratch.identity_of[identity];
      _identity_shared = last == _scratch.tree;
      last = _scratch.tree;
    }
    return node;
  }

  // Counts one more use of the edge from `from` to `to`, made on its first
  // use: the node whose children are being passed on owns the place of each
  // edge it has, so that a reference with many uses of the same child is
  // counted in one step per use, not in a search of its edges.
  void PassOn(std::uint32_t from, std::uint32_t to) {
    Node& target = _nodes[to];
    if (target.edge_owner == from) {
      ++_edges[target.edge_place].second;
      return;
    }
    target.edge_owner = from;
    target.edge_place = static_cast<std::uint32_t>(_edges.size());
    _edges.emplace_back(to, 1);
    _nodes[from].edges_end = static_cast<std::uint32_t>(_edges.size());
  }

  void Expand(std::uint32_t n) {
    const std::uint32_t o = _nodes[n].object;
    _nodes[n].edges_begin = _nodes[n].edges_end = static_cast<std::uint32_t>(_edges.size());
    // A node without children lists nothing and browses no publication.
    const std::size_t children = _session.LinkCountAt(o, LinkField::Children);
    if (children == 0) return;
    std::uint64_t own = 0;
    for (std::size_t k = 0; k < children; ++k) {
      const std::int64_t link = _session.LinkAt(o, LinkField::Children, k);
      if (link < 0) continue;
      const auto child = static_cast<std::uint32_t>(link);
      const Kind kind = _session.KindAt(child);
      if (_occurrences) {
        if (kind != Kind::Occurrence) continue;
        if (_session.LinkCountAt(child, LinkField::Instance) != 0) ++own;
        if (const std::int64_t reference = _session.LinkAt(child, LinkField::Reference); reference >= 0) {
          own += 1 + Publications(_session, static_cast<std::uint32_t>(reference));
          PassOn(n, NodeOf(child, static_cast<std::uint32_t>(reference)));
        }
      } else if (kind == Kind::Instance) {
        ++own;
        if (const std::int64_t reference = _session.LinkAt(child, LinkField::Of); reference >= 0) {
          ++own;
          const auto r = static_cast<std::uint32_t>(reference);
          PassOn(n, NodeOf(r, r));
        }
      } else if (kind == Kind::RepInstance) {
        ++own;
        if (const std::int64_t rep = _session.LinkAt(child, LinkField::Of); rep >= 0)
          own += 1 + Publications(_session, static_cast<std::uint32_t>(rep));
      }
    }
    if (!_occurrences) own += Publications(_session, o);
    _nodes[n].own = own;
  }

  // The depth of the first level holding a node whose identity one of its
  // ancestors has (kMax when no path repeats one). The first node of an
  // identity the breadth-first walk meets lies at that identity's least
  // depth, so the first repetition lies at the least sum of a node's depth
  // and of the shortest way from it to a node of the same identity.
  std::uint64_t FirstRepeat() const {
    const std::size_t count = _nodes.size();
    std::vector<std::uint64_t> depth(count, kMax);
    std::deque<std::uint32_t> queue{0};
    depth[0] = 0;
    while (!queue.empty()) {
      std::uint32_t n = queue.front();
      queue.pop_front();
      for (const auto& [to, uses] : Edges(n))
        if (depth[to] == kMax) {
          depth[to] = depth[n] + 1;
          queue.push_back(to);
        }
    }
    std::vector<std::uint32_t> candidates = RepeatCandidates();
    std::sort(candidates.begin(), candidates.end(), [&](auto a, auto b) { return depth[a] < depth[b]; });
    std::uint64_t best = kMax;
    std::vector<std::uint64_t> seen(count, kMax);
    for (std::uint32_t start : candidates) {
      if (depth[start] + 1 >= best) break;
      // Breadth-first from `start`, no deeper than could still improve `best`.
      std::deque<std::pair<std::uint32_t, std::uint64_t>> walk{{start, 0}};
      bool found = false;
      while (!walk.empty() && !found) {
        auto [n, steps] = walk.front();
        walk.pop_front();
        if (depth[start] + steps + 1 >= best) break;
        for (const auto& [to, uses] : Edges(n)) {
          if (_nodes[to].identity == _nodes[start].identity) {
            best = depth[start] + steps + 1;
            found = true;
            break;
          }
          if (seen[to] != start) {
            seen[to] = start;
            walk.emplace_back(to, steps + 1);
          }
        }
      }
    }
    return best;
  }

  // Nodes from which a node of the same identity may be reached: those on a
  // cycle of the graph and those whose identity other nodes share.
  std::vector<std::uint32_t> RepeatCandidates() const {
    const std::size_t count = _nodes.size();
    std::vector<std::uint32_t> out;
    absl::flat_hash_map<std::uint32_t, std::uint32_t> sharing;
    for (const Node& n : _nodes) ++sharing[n.identity];
    // Strongly connected components, Tarjan's algorithm without recursion.
    std::vector<std::uint32_t> index(count, kNone), low(count, 0), stack;
    std::vector<bool> on_stack(count, false);
    std::uint32_t counter = 0;
    struct Frame {
      std::uint32_t node;
      std::uint32_t edge;  // the next, in `_edges`
    };
    std::vector<Frame> calls;
    for (std::uint32_t s = 0; s < count; ++s) {
      if (index[s] != kNone) continue;
      calls.push_back({s, _nodes[s].edges_begin});
      index[s] = low[s] = counter++;
      stack.push_back(s);
      on_stack[s] = true;
      while (!calls.empty()) {
        Frame& f = calls.back();
        if (f.edge < _nodes[f.node].edges_end) {
          std::uint32_t to = _edges[f.edge++].first;
          if (index[to] == kNone) {
            index[to] = low[to] = counter++;
            stack.push_back(to);
            on_stack[to] = true;
            calls.push_back({to, _nodes[to].edges_begin});
          } else if (on_stack[to]) {
            low[f.node] = std::min(low[f.node], index[to]);
          }
          continue;
        }
        const std::uint32_t n = f.node;
        calls.pop_back();
        if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[n]);
        if (low[n] != index[n]) continue;
        std::vector<std::uint32_t> component;
        std::uint32_t member;
        do {
          member = stack.back();
          stack.pop_back();
          on_stack[member] = false;
          component.push_back(member);
        } while (member != n);
        bool looped = component.size() > 1;
        for (const auto& [to, uses] : Edges(n)) looped = looped || to == n;
        for (std::uint32_t m : component)
          if (looped || sharing[_nodes[m].identity] > 1) out.push_back(m);
      }
    }
    return out;
  }

  const Session& _session;
  Scratch& _scratch;
  const bool _occurrences;
  std::vector<Node> _nodes;
  std::vector<Edge> _edges;
  bool _reached_twice = false;    // a node was passed on more than once
  bool _identity_shared = false;  // two nodes have one identity
};

std::uint64_t CountRoot(const Session& session, Scratch& scratch, std::uint32_t root) {
  // Faults can only keep components out of the list, except that a root whose
  // expansion fails is opened instead: a root that faults may reach is
  // counted with its opening.
  const bool may_fail = session.HasInjectionsAt(root) || session.call_fault_count() != 0;
  switch (session.KindAt(root)) {
    case Kind::Reference:
    case Kind::Occurrence: {
      const bool occurrences = session.KindAt(root) == Kind::Occurrence;
      // An occurrence root without children is not expanded but opened.
      if (occurrences && session.LinkCountAt(root, LinkField::Children) == 0) return Add(1, Opened(session, root));
      auto [below, repeated] = Tree(session, scratch, root, occurrences).Count();
      std::uint64_t total = Add(1, below);
      return repeated || may_fail ? Add(total, Opened(session, root)) : total;
    }
    case Kind::RepReference:
      // The root and, once more, the component of the standalone representation.
      return may_fail ? Add(2, Opened(session, root)) : 2;
    default:
      return Add(1, Opened(session, root));
  }
}

}  // namespace

std::uint64_t CountComponents(const Session& session, hostsim::Entry entry) {
  return CountCost(session, entry).components;
}

CheckCost CountCost(const Session& session, hostsim::Entry entry) {
  if (entry == hostsim::Entry::Ids) return {session.ids().size(), session.ids().size()};
  if (!session.has_editor()) return {};
  CheckCost cost;
  Scratch scratch;
  // A root listed many times is counted once.
  absl::flat_hash_map<std::uint32_t, std::uint64_t> counted;
  const std::size_t roots = session.EditorRootCount();
  for (std::size_t k = 0; k < roots; ++k) {
    const std::int64_t root = session.EditorRootAt(k);
    if (root < 0) continue;
    auto [it, added] = counted.try_emplace(static_cast<std::uint32_t>(root), 0);
    if (added) it->second = CountRoot(session, scratch, static_cast<std::uint32_t>(root));
    cost.components = Add(cost.components, it->second);
    cost.work = Add(cost.work, cost.components);
  }
  return cost;
}

}  // namespace lucompat
