#include "explain.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nearest.h"
#include "report.h"

namespace lucompat {

namespace {

using hostsim::Iface;
using hostsim::Kind;
using hostsim::LinkField;
using hostsim::Op;
using hostsim::OpKey;
using Entry = hostsim::CallLog::Entry;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr const char* kBuiltInTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                         "PLMCoreRepInstance", "PLMDMTDocument"};

constexpr OpKey Query(Iface iface) { return OpKey{Op::QueryInterface, static_cast<int>(iface)}; }

std::string FailedOn(const OpKey& op, const std::string& id) { return hostsim::OpName(op) + " failed on " + id; }

// Whether the session file makes `op` fail on `o` whatever the call's number.
bool FailsByModel(const ObjectSpec& o, const OpKey& op) {
  if (std::find(o.extra().fail.begin(), o.extra().fail.end(), op) != o.extra().fail.end()) return true;
  for (const Injection& r : o.extra().results)
    if (r.op == op) return FAILED(r.result);
  return false;
}

bool IsUnsaved(const ObjectSpec& o) {
  return o.status && *o.status >= VEXPLMLogStatusCreated && *o.status <= VEXPLMLogStatusDeleted;
}

const char* StatusName(int status) {
  switch (status) {
    case VEXPLMLogStatusCreated:
      return "created";
    case VEXPLMLogStatusModified:
      return "modified";
    case VEXPLMLogStatusDeleted:
      return "deleted";
    default:
      return "unknown";
  }
}

// The built-in type names and those declared under `types`, looked up once
// per object instead of searched.
absl::flat_hash_set<std::string_view> DeclaredTypes(const SessionFile& model) {
  absl::flat_hash_set<std::string_view> names(std::begin(kBuiltInTypes), std::end(kBuiltInTypes));
  for (const TypeSpec& t : model.types) names.insert(t.name);
  return names;
}

// The session's objects by position, as the model's objects: the session
// is built from the model in the model's order, so position i is the model's
// object i unless the two were made apart; then the id decides.
class Objects {
 public:
  Objects(const SessionFile& model, const hostsim::Session& session)
      : _model(model), _session(session), _by_position(session.object_count()) {
    for (std::size_t i = 0; i < _by_position.size(); ++i) {
      const std::string& id = session.IdAt(i);
      _by_position[i] = i < model.objects.size() && model.objects[i].id == id ? &model.objects[i] : model.Find(id);
    }
  }
  std::size_t size() const { return _by_position.size(); }
  /// The model's object at session position `position`, or null (a host-wide
  /// call, or an object the model lacks).
  const ObjectSpec* At(std::uint32_t position) const {
    return position < _by_position.size() ? _by_position[position] : nullptr;
  }

  /// An object of the model with its session position: kNoPosition for one
  /// the session lacks.
  struct Ref {
    const ObjectSpec* spec = nullptr;
    std::uint32_t at = kNoPosition;
    operator const ObjectSpec*() const { return spec; }
    const ObjectSpec* operator->() const { return spec; }
  };
  static constexpr std::uint32_t kNoPosition = UINT32_MAX;
  /// The model's object `id` (model.Find), found by its session position.
  Ref Find(std::string_view id) const {
    const std::int64_t at = _session.PositionOf(id);
    if (at >= 0) return {At(static_cast<std::uint32_t>(at)), static_cast<std::uint32_t>(at)};
    return {_model.Find(id), kNoPosition};
  }
  /// The model's object `id`, which link `k` of `field` of `from` names: the
  /// link the session resolved when it names an object of that id (the
  /// session was built from this model), else found by id.
  Ref Linked(const Ref& from, hostsim::LinkField field, std::size_t k, std::string_view id) const {
    if (from.at != kNoPosition) {
      const std::int64_t at = _session.LinkAt(from.at, field, k);
      if (at >= 0 && _session.IdAt(static_cast<std::size_t>(at)) == id)
        return {At(static_cast<std::uint32_t>(at)), static_cast<std::uint32_t>(at)};
    }
    return Find(id);
  }

 private:
  const SessionFile& _model;
  const hostsim::Session& _session;
  std::vector<const ObjectSpec*> _by_position;
};
using Ref = Objects::Ref;

// The calls of a run that tell something, looked up by operation and object:
// those that failed, and the openings whether or not they did. Most calls
// succeed, so the index stays small beside the call log; it is keyed by the
// model's objects (null for a host-wide call).
class CallIndex {
 public:
  CallIndex(const hostsim::CallLog& calls, const Objects& objects) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const hostsim::CallLog::Entry& c = calls.entry(i);
      const bool opening = c.key.op == Op::CompleteAndOpen || c.key.op == Op::AddElement;
      if (SUCCEEDED(c.result) && !opening) continue;
      const ObjectSpec* on = objects.At(c.object);
      // A call on an object the model lacks answers no question about it.
      if (!on && c.object != hostsim::CallLog::kHostWide) continue;
      if (FAILED(c.result)) _any_failed = true;
      if (c.key.op == Op::Next) {
        if (FAILED(c.result)) {
          auto [it, added] = _first_failed_draw.emplace(on, c.key.arg);
          if (!added) it->second = std::min(it->second, c.key.arg);
        }
        continue;
      }
      auto [it, added] = _calls.emplace(Key{c.key.op, c.key.arg, on}, FAILED(c.result));
      if (!added && FAILED(c.result)) it->second = true;
    }
  }

  /// Some call of the run failed.
  bool AnyFailed() const { return _any_failed; }
  /// A call of `op` on `o` (null: host-wide) failed in this run.
  bool Failed(const OpKey& op, const ObjectSpec* o) const {
    if (_calls.empty()) return false;
    auto it = _calls.find(Key{op.op, op.arg, o});
    return it != _calls.end() && it->second;
  }
  /// A call of `op` on `o` was made; known for openings only.
  bool Called(const OpKey& op, const ObjectSpec* o) const { return _calls.count(Key{op.op, op.arg, o}) > 0; }
  /// The first draw of `o`'s publication iterator that failed, or 0.
  int FirstFailedDraw(const ObjectSpec* o) const {
    if (_first_failed_draw.empty()) return 0;
    auto it = _first_failed_draw.find(o);
    return it == _first_failed_draw.end() ? 0 : it->second;
  }

 private:
  struct Key {
    Op op;
    int arg;
    const ObjectSpec* object;
    bool operator==(const Key&) const = default;
    template <typename H>
    friend H AbslHashValue(H h, const Key& k) {
      return H::combine(std::move(h), static_cast<int>(k.op), k.arg, k.object);
    }
  };
  absl::flat_hash_map<Key, bool> _calls;
  absl::flat_hash_map<const ObjectSpec*, int> _first_failed_draw;
  bool _any_failed = false;
};

// What must go right for the engine to reach an object: a host call on an
// object, or, for the publication walk, every draw up to `draw`.
struct Need {
  OpKey op;
  const ObjectSpec* on;
};

// Whether `need` went wrong in this run.
bool WentWrong(const CallIndex& calls, const Need& need) {
  if (need.op.op == Op::Next) {
    const int draw = calls.FirstFailedDraw(need.on);
    return draw != 0 && draw <= need.op.arg;
  }
  return calls.Failed(need.op, need.on);
}

// A need that went wrong, as a reason.
std::string WhatWentWrong(const CallIndex& calls, const Need& need) {
  if (need.op.op == Op::Next) return FailedOn(OpKey{Op::Next, calls.FirstFailedDraw(need.on)}, need.on->id);
  std::string reason = FailedOn(need.op, need.on->id);
  if ((need.op.op == Op::GetAdpID || need.op.op == Op::GetAdpIdentificatorFromPLMID) && !need.on->type &&
      !FailsByModel(*need.on, need.op))
    reason += ": it has no adapter identificator";
  return reason;
}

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
std::string FirstFailure(const CallIndex& calls, const Navigator& nav, std::uint32_t wrong) {
  return wrong == Navigator::kNone ? std::string() : WhatWentWrong(calls, nav.wrong[wrong]);
}

std::string IdsText(const std::vector<Ref>& objects) {
  std::vector<std::string> ids;
  for (const Ref& o : objects) ids.push_back(o->id);
  return FirstItems(ids, 5);
}

// Why root `r` was opened instead of expanded.
std::string OpenCause(const ObjectSpec& r, const CallIndex& calls) {
  const std::pair<OpKey, Kind> interfaces[] = {{Query(Iface::NavReference), Kind::Reference},
                                               {Query(Iface::NavOccurrence), Kind::Occurrence},
                                               {Query(Iface::NavRepReference), Kind::RepReference}};
  for (const auto& [query, kind] : interfaces)
    if (r.kind == kind && calls.Failed(query, &r)) return FailedOn(query, r.id);
  switch (r.kind) {
    case Kind::Reference:
      return "a cycle below " + r.id;
    case Kind::Occurrence:
      if (calls.Failed(OpKey{Op::ListChildren}, &r)) return FailedOn(OpKey{Op::ListChildren}, r.id);
      if (r.children.empty()) return "the root occurrence " + r.id + " has no child occurrences";
      return "a cycle below " + r.id;
    case Kind::RepReference:
      return FailedOn(Query(Iface::Component), r.id);
    default:
      return r.id + " is neither a reference, an occurrence nor a representation reference";
  }
}

struct Opening {
  enum { None, Opened, Failed } state = None;
  std::string failure;  // when the opening failed
  std::vector<Ref> loaded;
  absl::flat_hash_set<const ObjectSpec*> loaded_specs;  // of `loaded`, looked up per unchecked object
  std::string cause;
};

class Explainer {
 public:
  Explainer(const SessionFile& model, const RunFacts& facts)
      : _model(model),
        _facts(facts),
        _calls(facts.session->calls()),
        _objects(model, *facts.session),
        _index(_calls, _objects) {
    _identificators.reserve(facts.identificators->size());
    for (std::int64_t at : *facts.identificators)
      if (at >= 0 && _objects.At(static_cast<std::uint32_t>(at)))
        _identificators.push_back(static_cast<std::uint32_t>(at));
    if (facts.verdict)
      _verdict = *facts.verdict;
    else if (facts.entry == hostsim::Entry::Editor)
      _verdict = _identificators;
    else
      VerdictOfIds();
    _in_verdict.resize(_objects.size());
    for (std::uint32_t at : _verdict) _in_verdict[at] = true;
    _save = First(Op::GetSaveScope, 0);
    _any_minor = First(Op::IsProcessAnyMinorActive, 0);
    _workspace = First(Op::IsAttachedToWorkspace, 0);
    for (std::size_t i = _calls.size(); i-- > 0;)
      if (_calls.entry(i).key.op == Op::IsAttachedToWorkspace) {
        _workspace_last = i;
        break;
      }
    _verdict_ran = !_verdict.empty() && (facts.key || _save != kNone);
  }

  Explanation Run(CheckLists& lists) {
    Explanation out;
    if (_verdict_ran) Tests(out);
    lists.parent.assign(_objects.size(), UINT32_MAX);
    lists.path_of.assign(_objects.size(), kNoPath);
    Unchecked(out, lists);
    for (TestFinding& t : out.tests)
      for (Culprit& c : t.culprits)
        if (const Ref o = _objects.Find(c.id); o.at != Objects::kNoPosition)
          c.path = PathOf(*_facts.session, lists, out.paths, o.at);
    for (std::size_t i = 0; i < out.unchecked.size(); ++i)
      if (lists.unchecked[i] != Objects::kNoPosition)
        out.unchecked[i].path = PathOf(*_facts.session, lists, out.paths, lists.unchecked[i]);
    lists.verdict = _verdict;
    lists.identificators = _identificators;
    lists.verdict_ran = _verdict_ran;
    return out;
  }

  /// One test's finding from a run of its method alone.
  TestFinding Test(std::string_view test) {
    if (test == "NeedSave") return NeedSave();
    if (test == "NOTBSFObjFound") return BestSoFar();
    if (test == "DWSObjFound") return Workspace();
    return CoreTypes();
  }

 private:
  std::size_t First(Op op, std::size_t from) const {
    for (std::size_t i = from; i < _calls.size(); ++i)
      if (_calls.entry(i).key.op == op) return i;
    return kNone;
  }
  std::size_t End(std::size_t i) const { return i == kNone ? _calls.size() : i; }
  bool Key(const char* test) const { return _facts.key && *_facts.key == KeyOf(test); }
  static std::string KeyOf(std::string_view test) { return "ErrorMsg." + std::string(test); }

  // The identifier-list entry hands the verdict the ids whose identificator
  // led to a component.
  void VerdictOfIds() {
    const ObjectSpec* current = nullptr;
    std::uint32_t at = 0;
    bool found = false;
    for (std::size_t i = 0; i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::GetAdpIdentificatorFromPLMID) {
        current = FAILED(c.result) ? nullptr : _objects.At(c.object);
        at = c.object;
        found = false;
      } else if ((c.key.op == Op::GetPLMCompFromAdpIdentificator || c.key.op == Op::GetPLMCompInNavTOS) && current &&
                 !found && SUCCEEDED(c.result) && c.object == at) {
        _verdict.push_back(at);
        found = true;
      }
    }
  }

  // Each object of `list` (by position) once, in order, that
  // `pick(position, object)` names a reason for.
  template <class PickReason>
  std::vector<Culprit> Pick(const std::vector<std::uint32_t>& list, PickReason&& pick) const {
    std::vector<Culprit> out;
    std::vector<bool> seen(_objects.size());
    for (std::uint32_t at : list) {
      if (seen[at]) continue;
      seen[at] = true;
      const ObjectSpec& o = *_objects.At(at);
      std::string reason = pick(at, o);
      if (!reason.empty()) out.push_back({o.id, std::move(reason), kNoPath});
    }
    return out;
  }

  // Objects, by position, on which `op` was called (with `succeeded`: and
  // succeeded) within calls [from, to).
  std::vector<bool> Answered(Op op, std::size_t from, std::size_t to, bool succeeded) const {
    std::vector<bool> out(_objects.size());
    for (std::size_t i = from; i < to && i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == op && (!succeeded || SUCCEEDED(c.result)) && c.object < out.size()) out[c.object] = true;
    }
    return out;
  }

  void Tests(Explanation& out) {
    if (_facts.rep_only) {
      TestFinding f{"OnlyRepInSession", Key("OnlyRepInSession"), {}, {}, {}};
      if (f.failed) {
        auto typed = Answered(Op::GetAdpType, 0, End(_save), true);
        f.culprits = Pick(_verdict, [&](std::uint32_t at, const ObjectSpec&) {
          return typed[at] ? std::string("only a VEXPart representation") : std::string();
        });
        if (f.culprits.empty()) f.note = "no component of the scope yielded a type, so none spoke against it";
      }
      out.tests.push_back(std::move(f));
      if (Key("OnlyRepInSession")) return;
    }
    out.tests.push_back(NeedSave());
    if (!_facts.key || Key("NeedSave")) return;
    out.tests.push_back(BestSoFar());
    if (Key("NOTBSFObjFound")) return;
    out.tests.push_back(Workspace());
    if (Key("DWSObjFound")) return;
    out.tests.push_back(CoreTypes());
  }

  TestFinding NeedSave() const {
    TestFinding f{"NeedSave", Key("NeedSave"), {}, {}, {}};
    if (!_facts.key) {
      f.host_answer = _model.host.save_scope
                          ? "the unsaved-change detection failed, so no key was written"
                          : "GetSaveScope gave no save scope, so the unsaved-change detection failed and no key "
                            "was written";
      return f;
    }
    const std::size_t from = _save == kNone ? 0 : _save, to = End(_any_minor);
    auto asked = Answered(Op::ComponentId, from, to, false);
    auto answered = Answered(Op::GetTodoStatus, from, to, true);
    f.culprits = Pick(_verdict, [&](std::uint32_t at, const ObjectSpec& o) -> std::string {
      bool dirty = false;
      if (asked[at])
        dirty = answered[at] && IsUnsaved(o);
      else
        dirty = f.failed && IsUnsaved(o) && !FailsByModel(o, OpKey{Op::ComponentId}) &&
                !FailsByModel(o, OpKey{Op::GetTodoStatus});
      return dirty ? std::string("unsaved, status ") + StatusName(*o.status) : std::string();
    });
    // Unsaved components whose status the host did not give count as saved.
    std::vector<std::string> hidden;
    for (std::size_t i = from; i < to; ++i) {
      const Entry& c = _calls.entry(i);
      if ((c.key.op == Op::GetTodoStatus || c.key.op == Op::ComponentId) && FAILED(c.result))
        if (const ObjectSpec* o = _objects.At(c.object); o && IsUnsaved(*o)) hidden.push_back(FailedOn(c.key, o->id));
    }
    if (!hidden.empty()) f.note = FirstItems(hidden, 5) + ", so an unsaved component counted as saved";
    return f;
  }

  bool Examined(const ObjectSpec& o) const {
    return o.type && (_model.IsKindOf(*o.type, "PLMCoreReference") || _model.IsKindOf(*o.type, "PLMCoreRepReference"));
  }

  TestFinding BestSoFar() const {
    TestFinding f{"NOTBSFObjFound", Key("NOTBSFObjFound"), {}, {}, {}};
    if (_model.host.process_any_minor) {
      f.host_answer = "IsProcessAnyMinorActive answered 1: any minor version may be exported, so the test was skipped";
      return f;
    }
    const std::size_t from = _any_minor == kNone ? 0 : _any_minor, to = End(_workspace);
    std::vector<bool> asked(_objects.size());
    const ObjectSpec* fallback = nullptr;
    HRESULT minors = S_OK;
    for (std::size_t i = from; i < to; ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::CheckIsBestSoFar) {
        if (c.object < asked.size()) asked[c.object] = true;
        if (FAILED(c.result)) fallback = _objects.At(c.object);
      } else if (c.key.op == Op::GetBSFMinors) {
        minors = c.result;
      }
    }
    if (fallback) {
      const std::string after = " after CheckIsBestSoFar failed on " + fallback->id;
      if (FAILED(minors)) {
        f.host_answer = "GetBSFMinors decided" + after + ", and failed itself";
      } else {
        f.host_answer = std::string("GetBSFMinors decided") + after + ": " +
                        (f.failed ? "the identificators hold a minor version that is not the best so far"
                                  : "every identificator is the best so far");
        if (f.failed && !_model.host.bsf_minors)
          f.culprits = Pick(_identificators, [](std::uint32_t, const ObjectSpec& o) {
            return o.bsf ? std::string() : std::string("not the best-so-far minor version");
          });
      }
      return f;
    }
    if (!f.failed) return f;
    f.culprits = Pick(_verdict, [&](std::uint32_t at, const ObjectSpec& o) -> std::string {
      bool not_bsf = false;
      if (asked[at])
        not_bsf = !o.bsf;
      else
        not_bsf = !o.bsf && Examined(o) && !FailsByModel(o, OpKey{Op::GetAdpID}) &&
                  !FailsByModel(o, OpKey{Op::GetAdpType}) && !FailsByModel(o, OpKey{Op::CheckIsBestSoFar});
      return not_bsf ? std::string("not the best-so-far minor version") : std::string();
    });
    if (f.culprits.empty())
      f.note =
          "no reference or representation reference of the scope was examined, so nothing confirmed a best-so-far "
          "version";
    return f;
  }

  TestFinding Workspace() const {
    TestFinding f{"DWSObjFound", Key("DWSObjFound"), {}, {}, {}};
    if (_workspace_last == kNone) return f;  // no identificator: nothing was asked
    const Entry& decided = _calls.entry(_workspace_last);
    const std::string call = hostsim::OpName(decided.key);
    if (FAILED(decided.result)) {
      f.host_answer = call + " failed: membership could not be determined, so the export counts as allowed";
      return f;
    }
    std::vector<std::string> workspaces;
    std::size_t in_reference = 0, listed = 0;
    for (std::uint32_t at : _identificators) {
      const ObjectSpec* o = _objects.At(at);
      ++listed;
      if (!o->extra().workspace)
        ++in_reference;
      else if (std::find(workspaces.begin(), workspaces.end(), *o->extra().workspace) == workspaces.end())
        workspaces.push_back(*o->extra().workspace);
    }
    std::string where;
    for (std::size_t i = 0; i < workspaces.size(); ++i) where += (i ? ", " : "") + workspaces[i];
    if (in_reference == listed)
      f.host_answer = call + ": every component belongs to the reference";
    else if (in_reference == 0 && !f.failed)
      f.host_answer =
          call + ": every component lies in a design workspace (" + where + "), and IsVEXQRT_DWSSuppActive allows it";
    else if (in_reference == 0)
      f.host_answer = call + ": every component lies in a design workspace (" + where + ")";
    else
      f.host_answer = call + ": the components are spread over the reference and design workspace" +
                      (workspaces.size() > 1 ? "s " : " ") + where;
    if (f.failed)
      f.culprits = Pick(_identificators, [](std::uint32_t, const ObjectSpec& o) {
        return o.extra().workspace ? "in design workspace " + *o.extra().workspace : std::string();
      });
    return f;
  }

  TestFinding CoreTypes() const {
    TestFinding f{"E-RObjFound", Key("E-RObjFound"), {}, {}, {}};
    if (!f.failed) return f;
    const std::size_t from = _workspace_last != kNone ? _workspace_last + 1 : (_any_minor == kNone ? 0 : _any_minor);
    std::vector<bool> no_type(_objects.size());
    for (std::size_t i = from; i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::GetAdpType && FAILED(c.result) && c.object < no_type.size()) no_type[c.object] = true;
    }
    const absl::flat_hash_set<std::string_view> declared = DeclaredTypes(_model);
    f.culprits = Pick(_identificators, [&](std::uint32_t at, const ObjectSpec& o) -> std::string {
      if (no_type[at] || !o.type) return "GetAdpType failed on " + o.id + ", so its type is unknown";
      std::string reason = "type " + *o.type + " is not a PLM core kind";
      if (!declared.contains(*o.type)) reason += " (and is not declared under types)";
      return reason;
    });
    return f;
  }

  void Unchecked(Explanation& out, CheckLists& lists) const {
    Navigator nav(_model, _objects, _index);
    nav.keep_shared = _facts.scope;
    if (_facts.entry == hostsim::Entry::Ids)
      nav.Ids();
    else
      nav.EditorRoots();

    // What happened to each root: expanded, opened (with what it loaded) or
    // an opening that failed.
    std::vector<Opening> openings(nav.roots.size());
    for (std::size_t k = 0; k < nav.roots.size(); ++k) {
      const Ref& root = nav.roots[k].object;
      const ObjectSpec& r = *root.spec;
      Opening& opening = openings[k];
      if (_index.Called(OpKey{Op::CompleteAndOpen}, &r)) {
        if (_index.Failed(OpKey{Op::CompleteAndOpen}, &r)) {
          opening.state = Opening::Failed;
          opening.failure = FailedOn(OpKey{Op::CompleteAndOpen}, r.id);
          continue;
        }
        opening.state = Opening::Opened;
        opening.cause = OpenCause(r, _index);
        if (r.extra().opens) {
          for (const Link& l : *r.extra().opens) {
            if (!l) break;
            if (const Ref o = _objects.Find(*l)) opening.loaded.push_back(o);
          }
        } else {
          opening.loaded.push_back(root);
        }
        for (const Ref& l : opening.loaded) opening.loaded_specs.insert(l.spec);
        nav.Opened(nav.Find(root), static_cast<int>(k), opening.loaded);
      } else if (_index.Called(OpKey{Op::AddElement}, &r) && _index.Failed(OpKey{Op::AddElement}, &r)) {
        opening.state = Opening::Failed;
        opening.failure = FailedOn(OpKey{Op::AddElement}, r.id);
      } else if (_index.Failed(OpKey{Op::AddElement}, nullptr) && FAILED(_facts.hresult) && !_facts.key &&
                 _index.Failed(OpKey{Op::GetAdpID}, &r)) {
        opening.state = Opening::Failed;
        opening.failure = "GetAdpID failed on " + r.id + ", so it could not be opened";
      }
    }

    out.shared = std::move(nav.shared);
    // An opening that failed ends the check before the verdict: nothing of
    // any root was checked.
    std::string stopped;
    for (const Opening& opening : openings)
      if (opening.state == Opening::Failed && stopped.empty())
        stopped = opening.failure + ": the check ended without a verdict";
    const bool roots_failed = _index.Failed(OpKey{Op::GetEditedRootPLMComponents}, nullptr);
    // Why the engine never went below each node, if it did not: a reason of
    // nav.texts, shared by the whole subtree, or kNone.
    std::vector<std::uint32_t> blocked(nav.nodes.size(), Navigator::kNone);
    out.scope_size = nav.nodes.size();
    for (std::size_t i = 0; i < nav.nodes.size(); ++i) {
      const Navigator::Node& n = nav.nodes[i];
      const ObjectSpec& o = *n.object;
      if (n.parent >= 0 && n.object.at != Objects::kNoPosition)
        lists.parent[n.object.at] = nav.nodes[static_cast<std::size_t>(n.parent)].object.at;
      if (_facts.scope)
        out.scope.push_back({o.id, n.parent, n.via, hostsim::KindName(o.kind), o.type.Copy(),
                             IsUnsaved(o) ? std::optional<std::string>(StatusName(*o.status)) : std::nullopt, o.bsf,
                             o.extra().workspace});
      std::uint32_t& why = blocked[i];
      if (n.parent >= 0) why = blocked[static_cast<std::size_t>(n.parent)];
      if (why == Navigator::kNone) why = n.fixed;
      if (why == Navigator::kNone && n.edge_wrong != Navigator::kNone)
        why = nav.Text(FirstFailure(_index, nav, n.edge_wrong));
      // The verdict list holds objects of the session only.
      if (!n.component || (_verdict_ran && n.object.at != Objects::kNoPosition && _in_verdict[n.object.at])) continue;

      std::string reason;
      if (roots_failed) {
        reason = "GetEditedRootPLMComponents failed";
      } else if (!stopped.empty()) {
        reason = stopped;
      } else if (_facts.entry == hostsim::Entry::Editor && !nav.roots.empty()) {
        const int k = n.root;
        const ObjectSpec& r = *nav.roots[static_cast<std::size_t>(k)].object;
        const Opening& opening = openings[static_cast<std::size_t>(k)];
        const bool loaded = opening.loaded_specs.contains(n.object.spec);
        if (opening.state == Opening::Opened && !loaded) {
          reason = opening.cause + ": the root was opened instead, and the opening ";
          if (opening.loaded.empty())
            reason += "of " + r.id + " loaded nothing";
          else if (opening.loaded.size() == 1 && opening.loaded.front().spec == &r)
            reason += "loaded only " + r.id;
          else
            reason += "loaded only " + IdsText(opening.loaded);
        } else if (opening.state == Opening::Opened) {
          reason = FirstFailure(_index, nav, n.own_wrong);
        }
      }
      if (reason.empty() && why != Navigator::kNone) reason = nav.texts[why];
      if (reason.empty()) reason = FirstFailure(_index, nav, n.own_wrong);
      if (reason.empty() && _facts.entry == hostsim::Entry::Ids) {
        std::string lookups;
        for (Op op : {Op::GetPLMCompFromAdpIdentificator, Op::GetPLMCompInNavTOS})
          if (_index.Failed(OpKey{op}, n.object)) lookups += (lookups.empty() ? "" : " and ") + hostsim::OpName({op});
        if (!lookups.empty()) reason = lookups + " failed on " + n.object->id + ": no component was found for it";
      }
      if (reason.empty()) reason = _verdict_ran ? "the engine did not reach it" : "the check ended before the verdict";
      out.unchecked.push_back({n.object->id, std::move(reason), kNoPath, {}});
      lists.unchecked.push_back(n.object.at);
    }
  }

  const SessionFile& _model;
  const RunFacts& _facts;
  const hostsim::CallLog& _calls;
  Objects _objects;
  CallIndex _index;
  // Session positions of the objects of the engine's identificators, and of
  // the verdict list, each with an object in the model.
  std::vector<std::uint32_t> _identificators;
  std::vector<std::uint32_t> _verdict;
  // Whether each session position is on the verdict list.
  std::vector<bool> _in_verdict;
  std::size_t _save = kNone, _any_minor = kNone, _workspace = kNone, _workspace_last = kNone;
  bool _verdict_ran = false;
};

}  // namespace

const TestFinding* Explanation::KeyTest() const {
  for (const TestFinding& t : tests)
    if (t.failed) return &t;
  return nullptr;
}

Explanation Explain(const SessionFile& model, const RunFacts& facts, CheckLists* lists) {
  CheckLists own;
  return Explainer(model, facts).Run(lists ? *lists : own);
}

TestFinding ExplainTest(const SessionFile& model, const RunFacts& facts, std::string_view test) {
  return Explainer(model, facts).Test(test);
}

PathRef PathOf(const hostsim::Session& session, CheckLists& lists, PathTree& paths, std::uint32_t at) {
  if (at >= lists.path_of.size()) return kNoPath;
  // Up to the first ancestor placed already (or a root), then down again.
  std::vector<std::uint32_t> up;
  for (std::uint32_t p = at; p != UINT32_MAX && lists.path_of[p] == kNoPath; p = lists.parent[p]) {
    up.push_back(p);
    if (up.size() > lists.parent.size()) break;  // a parent chain never loops; stop if one did
  }
  PathRef parent =
      up.empty() || lists.parent[up.back()] == UINT32_MAX ? kNoPath : lists.path_of[lists.parent[up.back()]];
  for (std::size_t k = up.size(); k-- > 0;) parent = lists.path_of[up[k]] = paths.Add(session.IdAt(up[k]), parent);
  return lists.path_of[at];
}

std::vector<std::string> PathTree::Path(PathRef at) const {
  std::vector<std::string> out;
  for (PathRef p = at; p != kNoPath && p < _entries.size(); p = _entries[p].parent) out.push_back(_entries[p].id);
  std::reverse(out.begin(), out.end());
  return out;
}

std::string PathTree::Text(PathRef at) const {
  std::string out;
  for (const std::string& id : Path(at)) out += (out.empty() ? "" : " > ") + Printable(id);
  return out;
}

hostsim::CallFilter ExplainedCalls(bool rep_only) {
  hostsim::CallFilter filter;
  filter.AndFailures();
  // The openings, and the calls where a test starts.
  for (Op op :
       {Op::CompleteAndOpen, Op::AddElement, Op::GetSaveScope, Op::IsProcessAnyMinorActive, Op::IsAttachedToWorkspace})
    filter.Add(op);
  // The identifier-list entry's lookups, and the answers the unsaved-change
  // and best-so-far tests are read from.
  for (Op op : {Op::GetAdpIdentificatorFromPLMID, Op::GetPLMCompFromAdpIdentificator, Op::GetPLMCompInNavTOS,
                Op::ComponentId, Op::GetTodoStatus, Op::CheckIsBestSoFar, Op::GetBSFMinors})
    filter.Add(op);
  // The types given before the unsaved-change test name the culprits of the
  // representation-only one.
  if (rep_only) filter.Add(Op::GetAdpType);
  return filter;
}

std::vector<UndeclaredType> UndeclaredTypes(const SessionFile& model) {
  const absl::flat_hash_set<std::string_view> declared = DeclaredTypes(model);
  // The nearest known name of each undeclared one, worked out once per name:
  // a file names a misspelt type on many objects.
  absl::flat_hash_map<std::string_view, std::string> suggestions;
  std::vector<UndeclaredType> out;
  for (const ObjectSpec& o : model.objects) {
    if (!o.type || declared.contains(*o.type)) continue;
    const auto [at, fresh] = suggestions.try_emplace(*o.type);
    std::string& suggestion = at->second;
    if (fresh) {
      Nearest nearest(*o.type);
      nearest.ConsiderAll(kBuiltInTypes);
      for (const TypeSpec& t : model.types) nearest.Consider(t.name);
      suggestion = nearest.found();
    }
    out.push_back({o.id, *o.type, suggestion});
  }
  return out;
}

std::string Describe(const UndeclaredType& u) {
  std::string out = "object " + QuotedPrintable(u.id) + ": type " + QuotedPrintable(u.type) +
                    " is neither declared under types nor built in";
  if (!u.suggestion.empty()) out += " (did you mean " + QuotedPrintable(u.suggestion) + "?)";
  return out;
}

}  // namespace lucompat
