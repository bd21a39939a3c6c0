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

#include "absl/container/flat_hash_map.h"
#include "call_index.h"

namespace lucompat::explain_detail {

// The scope the session's structure gives, navigated the way the engine
// navigates it but with every host call succeeding: one node per object, at
// the place breadth-first order reaches it first.
class Navigator {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    Ref object;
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

  Navigator(const SessionFile& model, const Objects& objects, const CallIndex& calls)
      : _model(model), _objects(objects), _calls(calls), _by_position(objects.size(), -1) {
    nodes.reserve(model.objects.size());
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

  int Find(const Ref& o) const {
    if (o.at != Objects::kNoPosition) return _by_position[o.at];
    auto it = _others.find(o.spec);
    return it == _others.end() ? -1 : it->second;
  }

  // Adds `o` below `parent` unless it has a node already; returns its node
  // and whether it is new.
  std::pair<int, bool> Add(const Ref& o, int parent, int root, bool component, const char* via,
                           std::initializer_list<Need> edge, std::initializer_list<Need> own,
                           std::uint32_t fixed = kNone) {
    const int node = static_cast<int>(nodes.size());
    if (o.at != Objects::kNoPosition) {
      int& number = _by_position[o.at];
      if (number >= 0) return Again(parent, number);
      number = node;
    } else {
      auto [it, added] = _others.emplace(o.spec, node);
      if (!added) return Again(parent, it->second);
    }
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
    if (!_model.editor) return;
    int position = 0;
    for (const Link& link : *_model.editor) {
      ++position;
      if (!link) continue;
      const Ref root = _objects.Find(*link);
      if (!root) continue;
      roots.push_back({position, root});
      ExpandRoot(root, static_cast<int>(roots.size()) - 1);
    }
  }

  void Ids() {
    for (const std::string& id : _model.ids) {
      const Ref o = _objects.Find(id);
      if (!o) continue;
      if (o->type && _model.IsKindOf(*o->type, "PLMDMTDocument")) continue;
      Add(o, -1, 0, true, "id", {}, {{OpKey{Op::GetAdpIdentificatorFromPLMID}, o}});
    }
  }

  /// Objects a root's opening loaded, below the root.
  void Opened(int root_node, int root, const std::vector<Ref>& loaded) {
    for (const Ref& o : loaded) Add(o, root_node, root, true, "opens", {}, {{OpKey{Op::GetAdpID}, o}});
  }

  struct Root {
    int position;  // 1-based place among the edited roots
    Ref object;
  };
  std::vector<Root> roots;

 private:
  struct Pending {
    int node;
    Ref object;
    bool occurrence;
    // For a child occurrence: the reference behind it. The engine reaches it
    // through that reference (GetRelatedReference on the occurrence, then the
    // reference's component), and must before it lists its children.
    const ObjectSpec* behind = nullptr;
  };
  // The references and occurrences still to expand, breadth first; kept from
  // one root to the next.
  std::vector<Pending> _queue;

  void ExpandRoot(const Ref& r, int root) {
    auto [node, added] = Add(r, -1, root, true, "root", {}, {{OpKey{Op::GetAdpID}, r}});
    if (!added) return;
    std::vector<Pending>& queue = _queue;
    queue.clear();
    switch (r->kind) {
      case Kind::Reference:
        queue.push_back({node, r, false});
        break;
      case Kind::Occurrence: {
        const std::uint32_t stands = Text("the root occurrence " + r->id +
                                          " stands for it: the instance and the reference behind a root occurrence "
                                          "are not added");
        if (r->extra().instance)
          if (const Ref i = _objects.Linked(r, LinkField::Instance, 0, *r->extra().instance))
            Add(i, node, root, true, "instance", {}, {}, stands);
        if (r->extra().reference)
          if (const Ref b = _objects.Linked(r, LinkField::Reference, 0, *r->extra().reference)) {
            auto [b_node, b_added] = Add(b, node, root, true, "reference", {}, {}, stands);
            if (b_added)
              Publications(
                  b_node, b, root, {},
                  "the publications of the reference behind the root occurrence " + r->id + " are not browsed");
          }
        queue.push_back({node, r, true});
        break;
      }
      case Kind::RepReference:
        Publications(node, r, root, {},
                     "the publications of a standalone representation root (" + r->id + ") are not browsed");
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
    const ObjectSpec& ref = *p.object;
    const Need listed{OpKey{Op::ListChildren}, &ref};
    for (std::size_t k = 0; k < ref.children.size(); ++k) {
      const Link& link = ref.children[k];
      if (!link) continue;
      const Ref child = _objects.Linked(p.object, LinkField::Children, k, *link);
      if (!child) continue;
      if (child->kind == Kind::Instance) {
        auto [c, added] = Add(child, p.node, root, true, "child", {listed, {Query(Iface::NavInstance), child}},
                              {{Query(Iface::Component), child}, {OpKey{Op::GetAdpID}, child}});
        if (!added || !child->of()) continue;
        if (const Ref of = _objects.Linked(child, LinkField::Of, 0, *child->of())) {
          auto [a, a_added] =
              Add(of, c, root, true, "of", {{OpKey{Op::GetReferenceInstanceOf}, child}, {Query(Iface::Component), of}},
                  {{OpKey{Op::GetAdpID}, of}});
          if (a_added) queue.push_back({a, of, false});
        }
      } else {
        auto [c, added] = Add(child, p.node, root, true, "child", {listed, {Query(Iface::NavRepInstance), child}},
                              {{Query(Iface::Component), child}, {OpKey{Op::GetAdpID}, child}});
        if (!added || !child->of()) continue;
        if (const Ref of = _objects.Linked(child, LinkField::Of, 0, *child->of())) {
          auto [q, q_added] = Add(of, c, root, true, "of",
                                  {{OpKey{Op::GetRepReferenceInstanceOf}, child}, {Query(Iface::NavEntity), of}},
                                  {{Query(Iface::Component), of}, {OpKey{Op::GetAdpID}, of}});
          if (q_added) Publications(q, of, root, {});
        }
      }
    }
    if (ref.children.empty())
      Publications(p.node, p.object, root, {},
                   "ListChildren on " + ref.id +
                       " lists no child, and the publications of a reference are browsed "
                       "only when it has children");
    else
      Publications(p.node, p.object, root, {listed});
  }

  void ExpandOccurrence(const Pending& p, int root, std::vector<Pending>& queue) {
    const ObjectSpec& occ = *p.object;
    for (std::size_t k = 0; k < occ.children.size(); ++k) {
      const Link& link = occ.children[k];
      if (!link) continue;
      const Ref child = _objects.Linked(p.object, LinkField::Children, k, *link);
      if (!child) continue;
      auto [o, added] = Add(child, p.node, root, false, "child", {}, {});
      if (!added) continue;
      if (p.behind)
        SetEdge(o, {{OpKey{Op::GetRelatedReference}, &occ},
                    {Query(Iface::Component), p.behind},
                    {OpKey{Op::ListChildren}, &occ}});
      else
        SetEdge(o, {{OpKey{Op::ListChildren}, &occ}});
      if (child->extra().instance)
        if (const Ref i = _objects.Linked(child, LinkField::Instance, 0, *child->extra().instance)) {
          auto [n, n_added] = Add(i, o, root, true, "instance", {}, {});
          if (n_added) {
            SetEdge(n, {{OpKey{Op::GetRelatedInstance}, child}, {Query(Iface::Component), i}});
            SetOwn(n, {{OpKey{Op::GetAdpID}, i}});
          }
        }
      if (child->extra().reference)
        if (const Ref b = _objects.Linked(child, LinkField::Reference, 0, *child->extra().reference)) {
          auto [n, n_added] = Add(b, o, root, true, "reference", {{OpKey{Op::GetRelatedReference}, child}},
                                  {{Query(Iface::Component), b}, {OpKey{Op::GetAdpID}, b}});
          if (n_added) Publications(n, b, root, {});
          queue.push_back({o, child, true, b.spec});
        }
    }
  }

  // Publications of `owner`, which the engine browses once it reached node
  // `node` and `extra` went right; `fixed` when it never browses them.
  void Publications(int node, const Ref& owner, int root, std::initializer_list<Need> extra, std::string fixed = {}) {
    if (!owner->extra().publications) return;
    std::uint32_t fixed_text = kNone;
    int draw = 0;
    for (const Link& link : *owner->extra().publications) {
      const auto k = static_cast<std::size_t>(draw++);
      if (!link) {
        if (fixed.empty())
          fixed =
              "a null item at place " + std::to_string(draw) + " ends the walk over the publications of " + owner->id;
        continue;
      }
      const Ref pub = _objects.Linked(owner, LinkField::Publications, k, *link);
      if (!pub) continue;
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
      if (WentWrong(_calls, *need)) {
        wrong.push_back(*need);
        return static_cast<std::uint32_t>(wrong.size() - 1);
      }
    return kNone;
  }

  const SessionFile& _model;
  const Objects& _objects;
  const CallIndex& _calls;
  // The node of each object: by session position, and for the objects the
  // session lacks, by object.
  std::vector<int> _by_position;
  absl::flat_hash_map<const ObjectSpec*, int> _others;
};

// The need of `nav` at `wrong` as a reason; "" for kNone.
inline std::string FirstFailure(const CallIndex& calls, const Navigator& nav, std::uint32_t wrong) {
  return wrong == Navigator::kNone ? std::string() : WhatWentWrong(calls, nav.wrong[wrong]);
}

}  // namespace lucompat::explain_detail
