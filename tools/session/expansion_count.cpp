#include "expansion_count.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "saturating.h"

namespace lucompat {

namespace {

using saturating::Add;
using saturating::kMax;
using saturating::Times;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Leading elements of a list the engine walks until its first null element.
template <class F>
std::uint64_t Leading(const std::vector<Link>& list, F&& counts) {
  std::uint64_t n = 0;
  for (const Link& link : list) {
    if (!link) break;
    n += counts(*link) ? 1 : 0;
  }
  return n;
}

// One tree the engine expands from one root. A node is a reference (a
// reference tree) or an occurrence (an occurrence tree); its identity is what
// the engine's cycle guard compares: the root itself, then the reference
// behind each node.
class Tree {
 public:
  Tree(const SessionFile& file, const ObjectSpec& root, bool occurrences) : _file(file), _occurrences(occurrences) {
    NodeOf(&root, &root);
    for (std::uint32_t next = 0; next < _nodes.size(); ++next) Expand(next);
  }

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
    absl::flat_hash_set<const ObjectSpec*> seen{_nodes[0].identity};
    std::vector<std::pair<std::uint32_t, std::uint64_t>> level{{0, 1}}, next;
    absl::flat_hash_map<std::uint32_t, std::size_t> place;
    std::uint64_t total = 0, depth = 0;
    while (!level.empty() && depth < stop) {
      next.clear();
      place.clear();
      for (const auto& [node, paths] : level) {
        total = Add(total, Times(paths, _nodes[node].own));
        for (const auto& [to, uses] : _nodes[node].edges) {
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

  std::uint64_t Publications(const ObjectSpec* o) const {
    if (!o || !o->extra().publications) return 0;
    return Leading(*o->extra().publications, [&](const std::string& id) {
      const ObjectSpec* p = _file.Find(id);
      return p && p->kind == hostsim::Kind::Publication;
    });
  }

 private:
  struct Node {
    const ObjectSpec* object;
    const ObjectSpec* identity;
    std::uint64_t own = 0;                                       // components its level step appends
    std::vector<std::pair<std::uint32_t, std::uint64_t>> edges;  // node passed on, times
  };

  std::uint32_t NodeOf(const ObjectSpec* object, const ObjectSpec* identity) {
    auto [it, added] = _index.try_emplace(object, static_cast<std::uint32_t>(_nodes.size()));
    if (added) {
      _nodes.push_back({object, identity, 0, {}});
      _edge_owner.push_back(kNone);
      _edge_place.push_back(0);
      // A reference tree's node is its own identity; an occurrence's is the
      // reference behind it, which other occurrences may share.
      if (_occurrences && !_identity_shared) _identity_shared = !_identities.insert(identity).second;
    } else {
      _reached_twice = true;
    }
    return it->second;
  }

  // Counts one more use of the edge from `from` to `to`, made on its first
  // use: the node whose children are being passed on owns the place of each
  // edge it has, so that a reference with many uses of the same child is
  // counted in one step per use, not in a search of its edges.
  void PassOn(std::uint32_t from, std::uint32_t to) {
    auto& edges = _nodes[from].edges;
    if (_edge_owner[to] == from) {
      ++edges[_edge_place[to]].second;
      return;
    }
    _edge_owner[to] = from;
    _edge_place[to] = static_cast<std::uint32_t>(edges.size());
    edges.emplace_back(to, 1);
  }

  void Expand(std::uint32_t n) {
    const ObjectSpec& o = *_nodes[n].object;
    // A node without children lists nothing and browses no publication.
    if (o.children.empty()) return;
    // The index is far larger than the cache: the places of every child are
    // fetched before the first is looked up, and those of the objects the
    // children stand for before the first of those.
    for (const Link& link : o.children)
      if (link) _file.Prefetch(*link);
    _children.clear();
    for (const Link& link : o.children) {
      const ObjectSpec* child = link ? _file.Find(*link) : nullptr;
      _children.push_back(child);
      if (!child) continue;
      const std::optional<std::string>& reference = child->extra().reference;
      const std::string* behind = !_occurrences ? child->of() : reference ? &*reference : nullptr;
      if (behind) _file.Prefetch(*behind);
    }
    std::uint64_t own = 0;
    for (const ObjectSpec* child : _children) {
      if (!child) continue;
      if (_occurrences) {
        if (child->kind != hostsim::Kind::Occurrence) continue;
        if (child->extra().instance) ++own;
        if (const ObjectSpec* reference = child->extra().reference ? _file.Find(*child->extra().reference) : nullptr) {
          own += 1 + Publications(reference);
          PassOn(n, NodeOf(child, reference));
        }
      } else if (child->kind == hostsim::Kind::Instance) {
        ++own;
        if (const ObjectSpec* reference = child->of() ? _file.Find(*child->of()) : nullptr) {
          ++own;
          PassOn(n, NodeOf(reference, reference));
        }
      } else if (child->kind == hostsim::Kind::RepInstance) {
        ++own;
        if (const ObjectSpec* rep = child->of() ? _file.Find(*child->of()) : nullptr) own += 1 + Publications(rep);
      }
    }
    if (!_occurrences) own += Publications(&o);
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
      for (const auto& [to, uses] : _nodes[n].edges)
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
        for (const auto& [to, uses] : _nodes[n].edges) {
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
    absl::flat_hash_map<const ObjectSpec*, std::uint32_t> sharing;
    for (const Node& n : _nodes) ++sharing[n.identity];
    // Strongly connected components, Tarjan's algorithm without recursion.
    std::vector<std::uint32_t> index(count, kNone), low(count, 0), stack;
    std::vector<bool> on_stack(count, false);
    std::uint32_t counter = 0;
    struct Frame {
      std::uint32_t node;
      std::size_t edge;
    };
    std::vector<Frame> calls;
    for (std::uint32_t s = 0; s < count; ++s) {
      if (index[s] != kNone) continue;
      calls.push_back({s, 0});
      index[s] = low[s] = counter++;
      stack.push_back(s);
      on_stack[s] = true;
      while (!calls.empty()) {
        Frame& f = calls.back();
        const auto& edges = _nodes[f.node].edges;
        if (f.edge < edges.size()) {
          std::uint32_t to = edges[f.edge++].first;
          if (index[to] == kNone) {
            index[to] = low[to] = counter++;
            stack.push_back(to);
            on_stack[to] = true;
            calls.push_back({to, 0});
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
        for (const auto& [to, uses] : _nodes[n].edges) looped = looped || to == n;
        for (std::uint32_t m : component)
          if (looped || sharing[_nodes[m].identity] > 1) out.push_back(m);
      }
    }
    return out;
  }

  const SessionFile& _file;
  const bool _occurrences;
  std::vector<Node> _nodes;
  absl::flat_hash_map<const ObjectSpec*, std::uint32_t> _index;
  std::vector<const ObjectSpec*> _children;            // of the node being expanded
  // For each node, the node whose edge to it was made last (kNone: none)
  // and that edge's place among that node's edges.
  std::vector<std::uint32_t> _edge_owner;
  std::vector<std::uint32_t> _edge_place;
  bool _reached_twice = false;                         // a node was passed on more than once
  bool _identity_shared = false;                       // two nodes have one identity
  absl::flat_hash_set<const ObjectSpec*> _identities;  // of an occurrence tree's nodes, until one is shared
};

// What opening `root` through the protected opener appends.
std::uint64_t Opened(const SessionFile& file, const ObjectSpec& root) {
  if (!root.extra().opens) return 1;
  return Leading(*root.extra().opens, [&](const std::string& id) { return file.Find(id) != nullptr; });
}

std::uint64_t CountRoot(const SessionFile& file, const ObjectSpec& root) {
  // Faults can only keep components out of the list, except that a root whose
  // expansion fails is opened instead: a root that faults may reach is
  // counted with its opening.
  const bool may_fail = !root.extra().fail.empty() || !root.extra().results.empty() ||
                        !root.extra().null_queries.empty() || !file.fail_calls.empty();
  switch (root.kind) {
    case hostsim::Kind::Reference:
    case hostsim::Kind::Occurrence: {
      const bool occurrences = root.kind == hostsim::Kind::Occurrence;
      // An occurrence root without children is not expanded but opened.
      if (occurrences && root.children.empty()) return Add(1, Opened(file, root));
      auto [below, repeated] = Tree(file, root, occurrences).Count();
      std::uint64_t total = Add(1, below);
      return repeated || may_fail ? Add(total, Opened(file, root)) : total;
    }
    case hostsim::Kind::RepReference:
      // The root and, once more, the component of the standalone representation.
      return may_fail ? Add(2, Opened(file, root)) : 2;
    default:
      return Add(1, Opened(file, root));
  }
}

}  // namespace

std::uint64_t CountComponents(const SessionFile& file, hostsim::Entry entry) {
  return CountCost(file, entry).components;
}

CheckCost CountCost(const SessionFile& file, hostsim::Entry entry) {
  if (entry == hostsim::Entry::Ids) return {file.ids.size(), file.ids.size()};
  if (!file.editor) return {};
  CheckCost cost;
  // A root listed many times is counted once.
  absl::flat_hash_map<const ObjectSpec*, std::uint64_t> counted;
  for (const Link& link : *file.editor) {
    const ObjectSpec* root = link ? file.Find(*link) : nullptr;
    if (!root) continue;
    auto [it, added] = counted.try_emplace(root, 0);
    if (added) it->second = CountRoot(file, *root);
    cost.components = Add(cost.components, it->second);
    cost.work = Add(cost.work, cost.components);
  }
  return cost;
}

}  // namespace lucompat
