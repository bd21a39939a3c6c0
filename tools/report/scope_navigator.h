// The scope a session's structure gives, navigated the way the engine
// navigates it: one node per object, where breadth-first order reaches it
// first, each with the host calls that had to go right for the engine to get
// there. Internal to the explanation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "call_index.h"

namespace lucompat::explain_detail {

// The scope the session's structure gives, navigated the way the engine
// navigates it but with every host call succeeding: one node per object, at
// the place breadth-first order reaches it first.
class Navigator {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    std::uint32_t object;  // its session position
    const char* via;
    int parent;  // -1 for a root
    int root;    // position of its root among the edited roots
    // The first need that went wrong (in `wrong`), kNone when all went
    // right: of those to navigate to it from its parent, and of those for it
    // to reach the verdict list once navigated.
    std::uint32_t edge_wrong, own_wrong;
    std::uint32_t fixed;  // the engine never goes there, whatever the host answers (in `texts`), or kNone
    bool component;       // the engine would hand it to the verdict
  };

  Navigator(const hostsim::Session& session, const CallIndex& calls)
      : _session(session), _calls(calls), _by_position(session.object_count(), -1) {
    nodes.reserve(session.object_count());
  }

  std::vector<Node> nodes;
  /// With `shared` asked for: each node reached again, below another node
  /// than where it stands ({that node, the node}).
  std::vector<std::pair<int, int>> shared;
  bool keep_shared = false;
  /// The needs that went wrong, each at most once per node.
  std::vector<Need> wrong;
  /// Reasons, each kept once, that nodes refer to by position.
  std::vector<std::string> texts;
  std::uint32_t Text(std::string text) {
    texts.push_back(std::move(text));
    return static_cast<std::uint32_t>(texts.size() - 1);
  }

  /// The node of the object at `at`, or -1.
  int Find(std::uint32_t at) const { return _by_position[at]; }

  // Adds the object at `o` below `parent` unless it has a node already;
  // returns its node and whether it is new.
  std::pair<int, bool> Add(std::uint32_t o, int parent, int root, bool component, const char* via,
                           std::initializer_list<Need> edge, std::initializer_list<Need> own,
                           std::uint32_t fixed = kNone) {
    const int node = static_cast<int>(nodes.size());
    int& number = _by_position[o];
    if (number >= 0) return Again(parent, number);
    number = node;
    nodes.push_back(Node{o, via, parent, root, FirstWrong(edge.begin(), edge.end()), FirstWrong(own.begin(), own.end()),
                         fixed, component});
    return {node, true};
  }

  // A node reached again below `parent`.
  std::pair<int, bool> Again(int parent, int node) {
    if (keep_shared && parent >= 0 && parent != nodes[static_cast<std::size_t>(node)].parent)
      shared.emplace_back(parent, node);
    return {node, false};
  }

  void EditorRoots() {
    if (!_session.has_editor()) return;
    const std::size_t count = _session.EditorRootCount();
    for (std::size_t k = 0; k < count; ++k) {
      const std::int64_t at = _session.EditorRootAt(k);
      if (at < 0) continue;
      const auto root = static_cast<std::uint32_t>(at);
      roots.push_back({static_cast<int>(k) + 1, root});
      ExpandRoot(root, static_cast<int>(roots.size()) - 1);
    }
  }

  void Ids() {
    // The identifiers are names: an object is found by its id once.
    for (const std::string& id : _session.ids()) {
      const std::int64_t at = _session.PositionOf(id);
      if (at < 0) continue;
      const auto o = static_cast<std::uint32_t>(at);
      if (const std::string* type = _session.TypeNameAt(o); type && _session.IsKindOf(*type, "PLMDMTDocument"))
        continue;
      Add(o, -1, 0, true, "id", {}, {{OpKey{Op::GetAdpIdentificatorFromPLMID}, o}});
    }
  }

  /// Objects a root's opening loaded, below the root.
  void Opened(int root_node, int root, const std::vector<std::uint32_t>& loaded) {
    for (std::uint32_t o : loaded) Add(o, root_node, root, true, "opens", {}, {{OpKey{Op::GetAdpID}, o}});
  }

  struct Root {
    int position;          // 1-based place among the edited roots
    std::uint32_t object;  // its session position
  };
  std::vector<Root> roots;

 private:
  struct Pending {
    int node;
    std::uint32_t object;
    bool occurrence;
    // For a child occurrence: the reference behind it. The engine reaches it
    // through that reference (GetRelatedReference on the occurrence, then the
    // reference's component), and must before it lists its children.
    std::uint32_t behind = kNoObject;
  };
  // The references and occurrences still to expand, breadth first; kept from
  // one root to the next.
  std::vector<Pending> _queue;

  const std::string& Id(std::uint32_t at) const { return _session.IdAt(at); }

  void ExpandRoot(std::uint32_t r, int root) {
    auto [node, added] = Add(r, -1, root, true, "root", {}, {{OpKey{Op::GetAdpID}, r}});
    if (!added) return;
    std::vector<Pending>& queue = _queue;
    queue.clear();
    switch (_session.KindAt(r)) {
      case Kind::Reference:
        queue.push_back({node, r, false});
        break;
      case Kind::Occurrence: {
        const std::uint32_t stands = Text("the root occurrence " + Id(r) +
                                          " stands for it: the instance and the reference behind a root occurrence "
                                          "are not added");
        if (const std::uint32_t i = Linked(_session, r, LinkField::Instance); i != kNoObject)
          Add(i, node, root, true, "instance", {}, {}, stands);
        if (const std::uint32_t b = Linked(_session, r, LinkField::Reference); b != kNoObject) {
          auto [b_node, b_added] = Add(b, node, root, true, "reference", {}, {}, stands);
          if (b_added)
            Publications(b_node, b, root, {},
                         "the publications of the reference behind the root occurrence " + Id(r) + " are not browsed");
        }
        queue.push_back({node, r, true});
        break;
      }
      case Kind::RepReference:
        Publications(node, r, root, {},
                     "the publications of a standalone representation root (" + Id(r) + ") are not browsed");
        break;
      default:
        break;
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const Pending p = queue[next];
      if (p.occurrence)
        ExpandOccurrence(p, root, queue);
      else
        ExpandReference(p, root, queue);
    }
  }

  void ExpandReference(const Pending& p, int root, std::vector<Pending>& queue) {
    const std::uint32_t ref = p.object;
    const Need listed{OpKey{Op::ListChildren}, ref};
    const std::size_t children = _session.LinkCountAt(ref, LinkField::Children);
    for (std::size_t k = 0; k < children; ++k) {
      const std::uint32_t child = Linked(_session, ref, LinkField::Children, k);
      if (child == kNoObject) continue;
      if (_session.KindAt(child) == Kind::Instance) {
        auto [c, added] = Add(child, p.node, root, true, "child", {listed, {Query(Iface::NavInstance), child}},
                              {{Query(Iface::Component), child}, {OpKey{Op::GetAdpID}, child}});
        if (!added) continue;
        if (const std::uint32_t of = Linked(_session, child, LinkField::Of); of != kNoObject) {
          auto [a, a_added] =
              Add(of, c, root, true, "of", {{OpKey{Op::GetReferenceInstanceOf}, child}, {Query(Iface::Component), of}},
                  {{OpKey{Op::GetAdpID}, of}});
          if (a_added) queue.push_back({a, of, false});
        }
      } else {
        auto [c, added] = Add(child, p.node, root, true, "child", {listed, {Query(Iface::NavRepInstance), child}},
                              {{Query(Iface::Component), child}, {OpKey{Op::GetAdpID}, child}});
        if (!added) continue;
        if (const std::uint32_t of = Linked(_session, child, LinkField::Of); of != kNoObject) {
          auto [q, q_added] = Add(of, c, root, true, "of",
                                  {{OpKey{Op::GetRepReferenceInstanceOf}, child}, {Query(Iface::NavEntity), of}},
                                  {{Query(Iface::Component), of}, {OpKey{Op::GetAdpID}, of}});
          if (q_added) Publications(q, of, root, {});
        }
      }
    }
    if (children == 0)
      Publications(p.node, ref, root, {},
                   "ListChildren on " + Id(ref) +
                       " lists no child, and the publications of a reference are browsed "
                       "only when it has children");
    else
      Publications(p.node, ref, root, {listed});
  }

  void ExpandOccurrence(const Pending& p, int root, std::vector<Pending>& queue) {
    const std::uint32_t occ = p.object;
    const std::size_t children = _session.LinkCountAt(occ, LinkField::Children);
    for (std::size_t k = 0; k < children; ++k) {
      const std::uint32_t child = Linked(_session, occ, LinkField::Children, k);
      if (child == kNoObject) continue;
      auto [o, added] = Add(child, p.node, root, false, "child", {}, {});
      if (!added) continue;
      if (p.behind != kNoObject)
        SetEdge(o, {{OpKey{Op::GetRelatedReference}, occ},
                    {Query(Iface::Component), p.behind},
                    {OpKey{Op::ListChildren}, occ}});
      else
        SetEdge(o, {{OpKey{Op::ListChildren}, occ}});
      if (const std::uint32_t i = Linked(_session, child, LinkField::Instance); i != kNoObject) {
        auto [n, n_added] = Add(i, o, root, true, "instance", {}, {});
        if (n_added) {
          SetEdge(n, {{OpKey{Op::GetRelatedInstance}, child}, {Query(Iface::Component), i}});
          SetOwn(n, {{OpKey{Op::GetAdpID}, i}});
        }
      }
      if (const std::uint32_t b = Linked(_session, child, LinkField::Reference); b != kNoObject) {
        auto [n, n_added] = Add(b, o, root, true, "reference", {{OpKey{Op::GetRelatedReference}, child}},
                                {{Query(Iface::Component), b}, {OpKey{Op::GetAdpID}, b}});
        if (n_added) Publications(n, b, root, {});
        queue.push_back({o, child, true, b});
      }
    }
  }

  // Publications of `owner`, which the engine browses once it reached node
  // `node` and `extra` went right; `fixed` when it never browses them.
  void Publications(int node, std::uint32_t owner, int root, std::initializer_list<Need> extra,
                    std::string fixed = {}) {
    if (!_session.HasPublicationsAt(owner)) return;
    std::uint32_t fixed_text = kNone;
    const std::size_t count = _session.LinkCountAt(owner, LinkField::Publications);
    for (std::size_t k = 0; k < count; ++k) {
      const int draw = static_cast<int>(k) + 1;
      const std::uint32_t pub = Linked(_session, owner, LinkField::Publications, k);
      if (pub == kNoObject) {
        if (fixed.empty())
          fixed =
              "a null item at place " + std::to_string(draw) + " ends the walk over the publications of " + Id(owner);
        continue;
      }
      if (!fixed.empty() && fixed_text == kNone) fixed_text = Text(fixed);
      auto [n, added] = Add(pub, node, root, true, "publication", {}, {}, fixed_text);
      if (!added) continue;
      std::vector<Need> edge = extra;
      edge.push_back({Query(Iface::Publications), owner});
      edge.push_back({OpKey{Op::ListPublications}, owner});
      edge.push_back({OpKey{Op::Next, draw}, owner});
      edge.push_back({Query(Iface::Publication), pub});
      SetEdge(n, edge);
      SetOwn(n, {{Query(Iface::Component), pub}, {OpKey{Op::GetAdpID}, pub}});
    }
  }

  // Needs of a node, given after it was added.
  void SetEdge(int node, std::initializer_list<Need> edge) {
    nodes[static_cast<std::size_t>(node)].edge_wrong = FirstWrong(edge.begin(), edge.end());
  }
  void SetEdge(int node, const std::vector<Need>& edge) {
    nodes[static_cast<std::size_t>(node)].edge_wrong = FirstWrong(edge.data(), edge.data() + edge.size());
  }
  void SetOwn(int node, std::initializer_list<Need> own) {
    nodes[static_cast<std::size_t>(node)].own_wrong = FirstWrong(own.begin(), own.end());
  }

  // The first of the needs [begin, end) that went wrong, kept in `wrong`; or
  // kNone. Most needs go right, so only those that did not are kept.
  std::uint32_t FirstWrong(const Need* begin, const Need* end) {
    if (!_calls.AnyFailed()) return kNone;
    for (const Need* need = begin; need != end; ++need)
      if (WentWrong(_session, _calls, *need)) {
        wrong.push_back(*need);
        return static_cast<std::uint32_t>(wrong.size() - 1);
      }
    return kNone;
  }

  const hostsim::Session& _session;
  const CallIndex& _calls;
  // The node of each object, by session position; -1 for none.
  std::vector<int> _by_position;
};

// The need of `nav` at `wrong` as a reason; "" for kNone.
inline std::string FirstFailure(const hostsim::Session& session, const CallIndex& calls, const Navigator& nav,
                                std::uint32_t wrong) {
  return wrong == Navigator::kNone ? std::string() : WhatWentWrong(session, calls, nav.wrong[wrong]);
}

}  // namespace lucompat::explain_detail
