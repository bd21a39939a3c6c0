/*
 * Explains a finished check from two sources: the host calls its log kept and the session's own
 * data, without running the engine. One Explainer serves a single explanation: its constructor
 * recovers the verdict list and finds the calls that bound each test, and the test methods then
 * read their answers from those stretches of the log. A whole check goes on to walk the scope for
 * objects missing from the verdict list and, last, turns recorded parents into paths; a single
 * test stops after its finding. The log has to be recorded with the filter ExplainedCalls gives
 * and kept until the explanation is made, because missing calls read as calls the engine never
 * made.
 */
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
#include "scope_navigator.h"

namespace lucompat {

namespace {

using namespace explain_detail;

// Stands for "no such call" among call numbers. Navigator::kNone is a separate marker, used in
// Unchecked for a node without a reason text.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::string IdsText(const hostsim::Session& session, const std::vector<std::uint32_t>& objects) {
  std::vector<std::string> ids;
  for (std::uint32_t at : objects) ids.push_back(session.IdAt(at));
  return FirstItems(ids, 5);
}

// Why the root at `r` was opened instead of expanded.
std::string OpenCause(const hostsim::Session& session, std::uint32_t r, const CallIndex& calls) {
  // Pairs each kind of root that can be expanded with the interface query its expansion starts
  // from, so that only the query matching the root's own kind is considered.
  const std::pair<OpKey, Kind> interfaces[] = {{Query(Iface::NavReference), Kind::Reference},
                                               {Query(Iface::NavOccurrence), Kind::Occurrence},
                                               {Query(Iface::NavRepReference), Kind::RepReference}};
  const Kind kind = session.KindAt(r);
  const std::string& id = session.IdAt(r);
  // A recorded failure is named before a null answer. When neither applies the query worked, and
  // the cause has to lie in the structure below the root, which the switch settles.
  for (const auto& [query, of] : interfaces) {
    if (kind != of) continue;
    if (calls.Failed(query, r)) return FailedOn(query, id);
    if (session.AnswersNullAt(r, query)) return AnsweredNullOn(query, id);
  }
  // These causes are found by elimination: a reference whose query neither failed nor answered
  // null is put down to a cycle. An occurrence is first tested for a failed child listing and then
  // for having no children, and only what is left counts as a cycle.
  switch (kind) {
    case Kind::Reference:
      return "a cycle below " + id;
    case Kind::Occurrence:
      if (calls.Failed(OpKey{Op::ListChildren}, r)) return FailedOn(OpKey{Op::ListChildren}, id);
      if (session.LinkCountAt(r, LinkField::Children) == 0)
        return "the root occurrence " + id + " has no child occurrences";
      return "a cycle below " + id;
    case Kind::RepReference:
      return FailedOn(Query(Iface::Component), id);
    default:
      return id + " is neither a reference, an occurrence nor a representation reference";
  }
}

// What became of one edited root. None means that no opening of it was found in the log; `failure`
// is filled only for Failed, and `loaded`, `loaded_set` and `cause` only for Opened. The vector
// keeps the session's order for the text, while the set answers membership.
struct Opening {
  enum { None, Opened, Failed } state = None;
  std::string failure;                            // when the opening failed
  std::vector<std::uint32_t> loaded;              // by session position
  absl::flat_hash_set<std::uint32_t> loaded_set;  // of `loaded`, looked up per unchecked object
  std::string cause;
};

// Holds references to the session, the facts and the call log, so all three must outlive it and
// stay unchanged while it works.
class Explainer {
 public:
  Explainer(const hostsim::Session& session, const RunFacts& facts)
      : _session(session),
        _facts(facts),
        _calls(session.calls()),
        _count(session.object_count()),
        _index(_calls, _count) {
    _identificators.reserve(facts.identificators->size());
    // Identificators that match no session object arrive as negative positions and are dropped
    // here. Everything kept is below _count, which lets later code index per-object vectors
    // without checking again.
    for (std::int64_t at : *facts.identificators)
      if (at >= 0 && static_cast<std::size_t>(at) < _count) _identificators.push_back(static_cast<std::uint32_t>(at));
    // A preview supplies its own verdict list. Otherwise the editor entry's list equals its
    // identificators, while the identifier-list entry's has to be replayed from the log.
    if (facts.verdict)
      _verdict = *facts.verdict;
    else if (facts.entry == hostsim::Entry::Editor)
      _verdict = _identificators;
    else
      VerdictOfIds();
    _save = First(Op::GetSaveScope, 0);
    _any_minor = First(Op::IsProcessAnyMinorActive, 0);
    _workspace = First(Op::IsAttachedToWorkspace, 0);
    // Searched from the back because the last membership call is the one that decides the
    // workspace test. The decrement inside the condition also makes an empty log end the loop at
    // once.
    for (std::size_t i = _calls.size(); i-- > 0;)
      if (_calls.entry(i).key.op == Op::IsAttachedToWorkspace) {
        _workspace_last = i;
        break;
      }
    // A key alone is not required: when the unsaved-change detection fails no key is written, yet
    // GetSaveScope was called, so the verdict did start. A run stopped by a failed opening has
    // neither and counts as not run.
    _verdict_ran = !_verdict.empty() && (facts.key || _save != kNone);
  }

  // The order matters: Unchecked records the parents that PathOf climbs, so paths are filled in
  // only after it. Unchecked appends to lists.unchecked, which must be empty on entry for its
  // indexes to match those of out.unchecked.
  Explanation Run(CheckLists& lists) {
    Explanation out;
    if (_verdict_ran) Tests(out);
    // Both vectors get one slot per session object. UINT32_MAX means no parent, which is also how
    // a root looks to PathOf.
    lists.parent.assign(_count, UINT32_MAX);
    lists.path_of.assign(_count, kNoPath);
    Unchecked(out, lists);
    for (TestFinding& t : out.tests)
      for (Culprit& c : t.culprits) c.path = PathOf(_session, lists, out.paths, c.at);
    for (std::size_t i = 0; i < out.unchecked.size(); ++i)
      out.unchecked[i].path = PathOf(_session, lists, out.paths, lists.unchecked[i]);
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
    // Any name other than the three above gets the core-type finding, so the representation-only
    // test must not be asked for here.
    return CoreTypes();
  }

 private:
  std::size_t First(Op op, std::size_t from) const {
    for (std::size_t i = from; i < _calls.size(); ++i)
      if (_calls.entry(i).key.op == op) return i;
    return kNone;
  }
  // Turns a missing closing call into the end of the log. A test that was the last to run, or that
  // ran alone, thus owns all the calls after its start.
  std::size_t End(std::size_t i) const { return i == kNone ? _calls.size() : i; }
  bool Key(const char* test) const { return _facts.key && *_facts.key == KeyOf(test); }
  static std::string KeyOf(std::string_view test) { return "ErrorMsg." + std::string(test); }
  bool IsObject(std::uint32_t at) const { return at < _count; }

  // The identifier-list entry hands the verdict the ids whose identificator
  // led to a component.
  void VerdictOfIds() {
    // Replays the log as a small state machine: an identificator lookup opens a candidate, and the
    // first successful component lookup on the same object adds it. If object 7 is looked up,
    // GetPLMCompFromAdpIdentificator fails on it and GetPLMCompInNavTOS then succeeds, 7 is added
    // once. An id listed twice opens two candidates and can be added twice.
    bool current = false;
    std::uint32_t at = 0;
    bool found = false;
    for (std::size_t i = 0; i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::GetAdpIdentificatorFromPLMID) {
        // A failed lookup clears `current`, so component calls that follow are not credited to the
        // previous candidate.
        current = !FAILED(c.result) && IsObject(c.object);
        at = c.object;
        found = false;
      } else if ((c.key.op == Op::GetPLMCompFromAdpIdentificator || c.key.op == Op::GetPLMCompInNavTOS) && current &&
                 !found && SUCCEEDED(c.result) && c.object == at) {
        _verdict.push_back(at);
        found = true;
      }
    }
  }

  // Each object of `list` (by position) once, in order, that `pick(position)`
  // names a reason for.
  template <class PickReason>
  std::vector<Culprit> Pick(const std::vector<std::uint32_t>& list, PickReason&& pick) const {
    std::vector<Culprit> out;
    // Positions index this vector directly, so the list may hold only positions below _count.
    // Marking an object before asking for its reason means a repeated object is asked about once,
    // even when it gets no reason. The path stays kNoPath until Run fills it.
    std::vector<bool> seen(_count);
    for (std::uint32_t at : list) {
      if (seen[at]) continue;
      seen[at] = true;
      std::string reason = pick(at);
      if (!reason.empty()) out.push_back({_session.IdAt(at), std::move(reason), kNoPath, at});
    }
    return out;
  }

  // Objects, by position, on which `op` was called (with `succeeded`: and
  // succeeded) within calls [from, to).
  std::vector<bool> Answered(Op op, std::size_t from, std::size_t to, bool succeeded) const {
    // An object counts as answered if at least one matching call in the half-open range qualifies;
    // a later failure does not take the mark away.
    std::vector<bool> out(_count);
    for (std::size_t i = from; i < to && i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == op && (!succeeded || SUCCEEDED(c.result)) && c.object < out.size()) out[c.object] = true;
    }
    return out;
  }

  // Adds findings in chain order and stops after the test that wrote the key, so the last entry is
  // the last test that ran. AddPreviews relies on this to know where the rest of the chain begins.
  void Tests(Explanation& out) {
    if (_facts.rep_only) {
      TestFinding f{"OnlyRepInSession", Key("OnlyRepInSession"), {}, {}, {}};
      if (f.failed) {
        // Only types given before GetSaveScope belong to this test; later GetAdpType calls serve
        // other tests. Successful ones are in the log only when the filter was made with rep_only
        // set.
        auto typed = Answered(Op::GetAdpType, 0, End(_save), true);
        f.culprits = Pick(_verdict, [&](std::uint32_t at) {
          return typed[at] ? std::string("only a VEXPart representation") : std::string();
        });
        if (f.culprits.empty()) f.note = "no component of the scope yielded a type, so none spoke against it";
      }
      out.tests.push_back(std::move(f));
      // The key is consulted again because `f` has been moved into the list.
      if (Key("OnlyRepInSession")) return;
    }
    out.tests.push_back(NeedSave());
    // No key at this point means the unsaved-change detection itself failed, so none of the later
    // tests ran.
    if (!_facts.key || Key("NeedSave")) return;
    out.tests.push_back(BestSoFar());
    if (Key("NOTBSFObjFound")) return;
    out.tests.push_back(Workspace());
    if (Key("DWSObjFound")) return;
    out.tests.push_back(CoreTypes());
  }

  TestFinding NeedSave() const {
    TestFinding f{"NeedSave", Key("NeedSave"), {}, {}, {}};
    // With no key there is no object to blame. The save_scope setting separates a host that gave
    // no scope from a detection that failed with one.
    if (!_facts.key) {
      f.host_answer = _session.settings().save_scope
                          ? "the unsaved-change detection failed, so no key was written"
                          : "GetSaveScope gave no save scope, so the unsaved-change detection failed and no key "
                            "was written";
      return f;
    }
    // The test owns the calls from GetSaveScope up to IsProcessAnyMinorActive, where the next test
    // starts.
    const std::size_t from = _save == kNone ? 0 : _save, to = End(_any_minor);
    auto asked = Answered(Op::ComponentId, from, to, false);
    auto answered = Answered(Op::GetTodoStatus, from, to, true);
    // An object with a ComponentId call is judged by what the host answered; one without is judged
    // by the session, and only if the test failed. Take unsaved objects 4, 5 and 6: 4 got both
    // answers and is a culprit, 5 had GetTodoStatus fail and goes to the note below, and 6 was
    // never asked, so it is a culprit only when the key is this test's and no injected failure
    // would have hidden its state.
    f.culprits = Pick(_verdict, [&](std::uint32_t at) -> std::string {
      bool dirty = false;
      if (asked[at])
        dirty = answered[at] && IsUnsaved(_session, at);
      else
        dirty = f.failed && IsUnsaved(_session, at) && !FailsByInjection(_session, at, OpKey{Op::ComponentId}) &&
                !FailsByInjection(_session, at, OpKey{Op::GetTodoStatus});
      // The status is dereferenced only when `dirty` is set, and both branches above require
      // IsUnsaved for that.
      return dirty ? std::string("unsaved, status ") + StatusName(*_session.StatusAt(at)) : std::string();
    });
    // Unsaved components whose status the host did not give count as saved.
    std::vector<std::string> hidden;
    for (std::size_t i = from; i < to; ++i) {
      const Entry& c = _calls.entry(i);
      if ((c.key.op == Op::GetTodoStatus || c.key.op == Op::ComponentId) && FAILED(c.result) && IsObject(c.object) &&
          IsUnsaved(_session, c.object))
        hidden.push_back(FailedOn(c.key, _session.IdAt(c.object)));
    }
    if (!hidden.empty()) f.note = FirstItems(hidden, 5) + ", so an unsaved component counted as saved";
    return f;
  }

  // Tells whether the best-so-far test would look at an object the log shows no CheckIsBestSoFar
  // call for: it must have a type of one of these two kinds. Without a type the answer is no.
  bool Examined(std::uint32_t at) const {
    const std::string* type = _session.TypeNameAt(at);
    return type && (_session.IsKindOf(*type, "PLMCoreReference") || _session.IsKindOf(*type, "PLMCoreRepReference"));
  }

  TestFinding BestSoFar() const {
    TestFinding f{"NOTBSFObjFound", Key("NOTBSFObjFound"), {}, {}, {}};
    const hostsim::HostSettings& host = _session.settings();
    if (host.process_any_minor) {
      f.host_answer = "IsProcessAnyMinorActive answered 1: any minor version may be exported, so the test was skipped";
      return f;
    }
    const std::size_t from = _any_minor == kNone ? 0 : _any_minor, to = End(_workspace);
    std::vector<bool> asked(_count);
    // Later calls overwrite earlier ones, so the explanation names the last CheckIsBestSoFar
    // failure and uses the last GetBSFMinors result.
    std::uint32_t fallback = kNoObject;
    HRESULT minors = S_OK;
    for (std::size_t i = from; i < to; ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::CheckIsBestSoFar) {
        if (c.object < asked.size()) asked[c.object] = true;
        if (FAILED(c.result)) fallback = IsObject(c.object) ? c.object : kNoObject;
      } else if (c.key.op == Op::GetBSFMinors) {
        minors = c.result;
      }
    }
    // After a failed single check the decision came from GetBSFMinors, which judges the
    // identificators together. This branch therefore blames objects from _identificators, while
    // the ordinary path below uses the verdict list.
    if (fallback != kNoObject) {
      const std::string after = " after CheckIsBestSoFar failed on " + _session.IdAt(fallback);
      if (FAILED(minors)) {
        f.host_answer = "GetBSFMinors decided" + after + ", and failed itself";
      } else {
        f.host_answer = std::string("GetBSFMinors decided") + after + ": " +
                        (f.failed ? "the identificators hold a minor version that is not the best so far"
                                  : "every identificator is the best so far");
        // Objects are blamed by their own best-so-far flags only when bsf_minors is not set;
        // otherwise the answer is reported without culprits.
        if (f.failed && !host.bsf_minors)
          f.culprits = Pick(_identificators, [&](std::uint32_t at) {
            return _session.BsfAt(at) ? std::string() : std::string("not the best-so-far minor version");
          });
      }
      return f;
    }
    if (!f.failed) return f;
    // Objects the host was asked about are judged by their flag alone. The others must also be of
    // an examined kind and free of injected failures in the three calls leading to an answer, or
    // the engine could not have learned that they are not the best so far.
    f.culprits = Pick(_verdict, [&](std::uint32_t at) -> std::string {
      bool not_bsf = false;
      if (asked[at])
        not_bsf = !_session.BsfAt(at);
      else
        not_bsf = !_session.BsfAt(at) && Examined(at) && !FailsByInjection(_session, at, OpKey{Op::GetAdpID}) &&
                  !FailsByInjection(_session, at, OpKey{Op::GetAdpType}) &&
                  !FailsByInjection(_session, at, OpKey{Op::CheckIsBestSoFar});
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
    // The result of this last call decides the wording: a failure explains why the export was
    // still allowed, and otherwise the membership text is worked out from the session.
    const Entry& decided = _calls.entry(_workspace_last);
    const std::string call = hostsim::OpName(decided.key);
    if (FAILED(decided.result)) {
      f.host_answer = call + " failed: membership could not be determined, so the export counts as allowed";
      return f;
    }
    // Distinct workspace names in order of first appearance, held as views of the session's
    // strings, so the session must not change while they are used.
    std::vector<std::string_view> workspaces;
    // Counts run over identificators, repeats included. With workspaces A, none, A and B, `listed`
    // is 4, `in_reference` is 1 and `where` becomes "A, B", which gives the wording for a spread
    // over the reference and several workspaces.
    std::size_t in_reference = 0, listed = 0;
    for (std::uint32_t at : _identificators) {
      const std::string* workspace = _session.WorkspaceAt(at);
      ++listed;
      if (!workspace)
        ++in_reference;
      else if (std::find(workspaces.begin(), workspaces.end(), *workspace) == workspaces.end())
        workspaces.push_back(*workspace);
    }
    std::string where;
    for (std::size_t i = 0; i < workspaces.size(); ++i) (where += i ? ", " : "") += workspaces[i];
    // Tested before the `in_reference == 0` cases because an empty list makes both counts 0, and
    // this is the wording it then gets.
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
      f.culprits = Pick(_identificators, [&](std::uint32_t at) {
        const std::string* workspace = _session.WorkspaceAt(at);
        return workspace ? "in design workspace " + *workspace : std::string();
      });
    return f;
  }

  TestFinding CoreTypes() const {
    TestFinding f{"E-RObjFound", Key("E-RObjFound"), {}, {}, {}};
    if (!f.failed) return f;
    // Starts after the deciding workspace call so that type failures met by earlier tests are not
    // blamed on this one. Without such a call it falls back to the best-so-far start, or to the
    // beginning of the log.
    const std::size_t from = _workspace_last != kNone ? _workspace_last + 1 : (_any_minor == kNone ? 0 : _any_minor);
    std::vector<bool> no_type(_count);
    for (std::size_t i = from; i < _calls.size(); ++i) {
      const Entry& c = _calls.entry(i);
      if (c.key.op == Op::GetAdpType && FAILED(c.result) && c.object < no_type.size()) no_type[c.object] = true;
    }
    const absl::flat_hash_set<std::string_view> declared = DeclaredTypes(_session);
    // The callback gives a reason for every object, so once the key is this test's the whole
    // identificator list is blamed; no object's kind is checked again here.
    f.culprits = Pick(_identificators, [&](std::uint32_t at) -> std::string {
      const std::string* type = _session.TypeNameAt(at);
      if (no_type[at] || !type) return "GetAdpType failed on " + _session.IdAt(at) + ", so its type is unknown";
      std::string reason = "type " + *type + " is not a PLM core kind";
      if (!declared.contains(*type)) reason += " (and is not declared under types)";
      return reason;
    });
    return f;
  }

  void Unchecked(Explanation& out, CheckLists& lists) const {
    Navigator nav(_session, _index);
    // Set before the walk starts, so that the navigator keeps shared links only when the report
    // lists the scope.
    nav.keep_shared = _facts.scope;
    if (_facts.entry == hostsim::Entry::Ids)
      nav.Ids();
    else
      nav.EditorRoots();

    // What happened to each root: expanded, opened (with what it loaded) or
    // an opening that failed.
    std::vector<Opening> openings(nav.roots.size());
    // Sorts each root by its recorded calls. A root that matches none of the branches keeps the
    // state None and is explained later by the failures found below it.
    for (std::size_t k = 0; k < nav.roots.size(); ++k) {
      const std::uint32_t r = nav.roots[k].object;
      const std::string& id = _session.IdAt(r);
      Opening& opening = openings[k];
      if (_index.Called(OpKey{Op::CompleteAndOpen}, r)) {
        if (_index.Failed(OpKey{Op::CompleteAndOpen}, r)) {
          opening.state = Opening::Failed;
          opening.failure = FailedOn(OpKey{Op::CompleteAndOpen}, id);
          continue;
        }
        opening.state = Opening::Opened;
        opening.cause = OpenCause(_session, r, _index);
        // A root with an opens list loads just what the list names, so an empty list loads
        // nothing; a root without one loads itself. A negative entry ends the loading: opens of 4,
        // -1, 9 load only 4.
        if (_session.HasOpensAt(r)) {
          const std::size_t opens = _session.OpensCountAt(r);
          for (std::size_t j = 0; j < opens; ++j) {
            const std::int64_t o = _session.OpensAt(r, j);
            if (o < 0) break;
            opening.loaded.push_back(static_cast<std::uint32_t>(o));
          }
        } else {
          opening.loaded.push_back(r);
        }
        opening.loaded_set.insert(opening.loaded.begin(), opening.loaded.end());
        // Gives the navigator what the opening loaded. All roots have to pass through here before
        // nav.shared and nav.nodes are read below.
        nav.Opened(nav.Find(r), static_cast<int>(k), opening.loaded);
      } else if (_index.Called(OpKey{Op::AddElement}, r) && _index.Failed(OpKey{Op::AddElement}, r)) {
        opening.state = Opening::Failed;
        opening.failure = FailedOn(OpKey{Op::AddElement}, id);
      } else if (_index.Failed(OpKey{Op::AddElement}, kNoObject) && FAILED(_facts.hresult) && !_facts.key &&
                 _index.Failed(OpKey{Op::GetAdpID}, r)) {
        opening.state = Opening::Failed;
        opening.failure = "GetAdpID failed on " + id + ", so it could not be opened";
      }
    }

    out.shared = std::move(nav.shared);
    // An opening that failed ends the check before the verdict: nothing of
    // any root was checked.
    std::string stopped;
    for (const Opening& opening : openings)
      if (opening.state == Opening::Failed && stopped.empty())
        stopped = opening.failure + ": the check ended without a verdict";
    const bool roots_failed = _index.Failed(OpKey{Op::GetEditedRootPLMComponents}, kNoObject);
    // Whether each session position is on the verdict list.
    std::vector<bool> in_verdict;
    // The vector stays empty when no verdict ran, so each use of it must test _verdict_ran first.
    if (_verdict_ran) {
      in_verdict.resize(_count);
      for (std::uint32_t at : _verdict) in_verdict[at] = true;
    }
    // The type names of the scope's nodes, shared with every node of the
    // type: one name per type of the session.
    absl::flat_hash_map<const std::string*, SharedName> type_names;
    // Why the engine never went below each node, if it did not: a reason of
    // nav.texts, shared by the whole subtree, or kNone.
    std::vector<std::uint32_t> blocked(nav.nodes.size(), Navigator::kNone);
    out.scope_size = nav.nodes.size();
    if (_facts.scope) out.scope.reserve(nav.nodes.size());
    // Each node reads its parent's entry in `blocked`, so parents have to come before their
    // children in nav.nodes.
    for (std::size_t i = 0; i < nav.nodes.size(); ++i) {
      const Navigator::Node& n = nav.nodes[i];
      const std::uint32_t o = n.object;
      // Kept for PathOf, for every node and not only the unchecked ones, because culprits need
      // paths too. Roots keep UINT32_MAX.
      if (n.parent >= 0) lists.parent[o] = nav.nodes[static_cast<std::size_t>(n.parent)].object;
      if (_facts.scope) {
        SharedName type;
        if (const std::string* name = _session.TypeNameAt(o)) {
          auto [it, added] = type_names.try_emplace(name);
          if (added) it->second = SharedName(*name);
          type = it->second;
        }
        const std::string* workspace = _session.WorkspaceAt(o);
        out.scope.push_back({_session.IdAt(o), n.parent, n.via, hostsim::KindName(_session.KindAt(o)), std::move(type),
                             IsUnsaved(_session, o) ? StatusName(*_session.StatusAt(o)) : nullptr, _session.BsfAt(o),
                             workspace ? std::optional<std::string>(*workspace) : std::nullopt});
      }
      // The highest obstacle wins: an inherited reason comes first, then the node's fixed one,
      // then a failure on the link leading to it. If node 1 gets text 3 from its link, its child
      // node 2 inherits 3 even when its own link failed as well.
      std::uint32_t& why = blocked[i];
      if (n.parent >= 0) why = blocked[static_cast<std::size_t>(n.parent)];
      if (why == Navigator::kNone) why = n.fixed;
      if (why == Navigator::kNone && n.edge_wrong != Navigator::kNone)
        why = nav.Text(FirstFailure(_session, _index, nav, n.edge_wrong));
      // Skipped only after `blocked` is set, since children of a node that needs no explanation
      // still inherit through it.
      if (!n.component || (_verdict_ran && in_verdict[o])) continue;

      // Reasons are tried from the widest to the narrowest: a failure that stopped the whole
      // check, what the root's opening left out, an obstacle above the object, and last a failure
      // on the object itself. The first text found is kept.
      std::string reason;
      if (roots_failed) {
        reason = "GetEditedRootPLMComponents failed";
      } else if (!stopped.empty()) {
        reason = stopped;
      } else if (_facts.entry == hostsim::Entry::Editor && !nav.roots.empty()) {
        const int k = n.root;
        const std::uint32_t r = nav.roots[static_cast<std::size_t>(k)].object;
        const Opening& opening = openings[static_cast<std::size_t>(k)];
        const bool loaded = opening.loaded_set.contains(o);
        if (opening.state == Opening::Opened && !loaded) {
          reason = opening.cause + ": the root was opened instead, and the opening ";
          if (opening.loaded.empty())
            reason += "of " + _session.IdAt(r) + " loaded nothing";
          else if (opening.loaded.size() == 1 && opening.loaded.front() == r)
            reason += "loaded only " + _session.IdAt(r);
          else
            reason += "loaded only " + IdsText(_session, opening.loaded);
        } else if (opening.state == Opening::Opened) {
          // The opening did load this object, so what lies between it and the root is no
          // explanation yet; a failure on the object itself is looked for first.
          reason = FirstFailure(_session, _index, nav, n.own_wrong);
        }
      }
      if (reason.empty() && why != Navigator::kNone) reason = nav.texts[why];
      if (reason.empty()) reason = FirstFailure(_session, _index, nav, n.own_wrong);
      if (reason.empty() && _facts.entry == hostsim::Entry::Ids) {
        // Names the component lookups that failed on the object, joined by "and" when both did.
        std::string lookups;
        for (Op op : {Op::GetPLMCompFromAdpIdentificator, Op::GetPLMCompInNavTOS})
          if (_index.Failed(OpKey{op}, o)) lookups += (lookups.empty() ? "" : " and ") + hostsim::OpName({op});
        if (!lookups.empty()) reason = lookups + " failed on " + _session.IdAt(o) + ": no component was found for it";
      }
      if (reason.empty()) reason = _verdict_ran ? "the engine did not reach it" : "the check ended before the verdict";
      // Both lists grow together, so entry i of one describes entry i of the other. Run and
      // AddPreviews depend on that pairing.
      out.unchecked.push_back({_session.IdAt(o), std::move(reason), kNoPath, {}});
      lists.unchecked.push_back(o);
    }
  }

  const hostsim::Session& _session;
  const RunFacts& _facts;
  const hostsim::CallLog& _calls;
  // Declared after _calls and before _index on purpose: members are initialised in declaration
  // order, and _index is built from both.
  const std::size_t _count;  // the session's objects
  CallIndex _index;
  // Session positions of the objects of the engine's identificators, and of
  // the verdict list.
  std::vector<std::uint32_t> _identificators;
  std::vector<std::uint32_t> _verdict;
  // Numbers of the calls where the tests start, plus the last workspace call; each is kNone when
  // the log holds no such call.
  std::size_t _save = kNone, _any_minor = kNone, _workspace = kNone, _workspace_last = kNone;
  bool _verdict_ran = false;
};

}  // namespace

// Finds the test that decided the key. Previews are added with `failed` cleared, so they are
// passed over. The pointer refers into `tests` and is invalidated when that vector grows; it is
// null when no test failed.
const TestFinding* Explanation::KeyTest() const {
  for (const TestFinding& t : tests)
    if (t.failed) return &t;
  return nullptr;
}

// Without caller lists, a local set takes the parents and paths needed during the run and is
// dropped on return.
Explanation Explain(const RunFacts& facts, CheckLists* lists) {
  CheckLists own;
  return Explainer(*facts.session, facts).Run(lists ? *lists : own);
}

TestExplainer::TestExplainer(const hostsim::Session& session) : _session(session) {}

// Builds a new Explainer for each call, since every preview run leaves a different log and list
// behind.
TestFinding TestExplainer::Explain(const RunFacts& facts, std::string_view test) const {
  return Explainer(_session, facts).Test(test);
}

// Gives the object's path, adding only the ancestors not yet in the tree, so objects under a
// common parent share its entries. For a chain 9, 5, 2 with 2 already placed, the climb collects 9
// and 5; then 5 is added under 2 and 9 under 5.
PathRef PathOf(const hostsim::Session& session, CheckLists& lists, PathTree& paths, std::uint32_t at) {
  // Also covers lists that were never sized, for which each object has no path.
  if (at >= lists.path_of.size()) return kNoPath;
  // Up to the first ancestor placed already (or a root), then down again.
  std::vector<std::uint32_t> up;
  for (std::uint32_t p = at; p != UINT32_MAX && lists.path_of[p] == kNoPath; p = lists.parent[p]) {
    up.push_back(p);
    if (up.size() > lists.parent.size()) break;  // a parent chain never loops; stop if one did
  }
  // The last object collected is either a root, which starts a new path, or the child of one
  // already placed. When `at` itself was placed nothing was collected, and the loop below does
  // nothing.
  PathRef parent =
      up.empty() || lists.parent[up.back()] == UINT32_MAX ? kNoPath : lists.path_of[lists.parent[up.back()]];
  for (std::size_t k = up.size(); k-- > 0;) parent = lists.path_of[up[k]] = paths.Add(session.IdAt(up[k]), parent);
  return lists.path_of[at];
}

std::vector<std::string> PathTree::Path(PathRef at) const {
  std::vector<std::string> out;
  if (at == kNoPath || at >= _entries.size()) return out;
  // Up from the object: all of a short path, the tail of a long one, whose
  // head is then read up from the entry's ancestor at the head's end.
  const bool whole = _entries[at].depth < kPathShown;
  // A long path gives up kPathHead places to its head and one to the gap marker. With 10 shown and
  // a head of 3, the tail would hold 6.
  const std::size_t tail = whole ? kPathShown : kPathShown - kPathHead - 1;
  PathRef p = at;
  for (std::size_t n = 0; n < tail && p != kNoPath; ++n, p = _entries[p].parent) out.push_back(_entries[p].id);
  if (!whole) {
    out.push_back(kPathGap);
    for (p = _entries[at].head; p != kNoPath; p = _entries[p].parent) out.push_back(_entries[p].id);
  }
  // Entries were gathered from the object upwards, so the reversal puts the root first and the gap
  // between head and tail.
  std::reverse(out.begin(), out.end());
  return out;
}

std::string PathTree::Text(PathRef at) const {
  std::string out;
  for (const std::string& id : Path(at)) out += (out.empty() ? "" : " > ") + Printable(id);
  return out;
}

hostsim::CallFilter ExplainedCalls(bool rep_only) {
  // Has to admit every call whose success the Explainer reads, or a test would seem never to have
  // started. Failures are admitted as well, which is all CoreTypes needs from GetAdpType.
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

std::vector<UndeclaredType> UndeclaredTypes(const hostsim::Session& session) {
  const absl::flat_hash_set<std::string_view> known = DeclaredTypes(session);
  const std::vector<hostsim::Session::DeclaredType> declared = session.DeclaredTypes();  // in their order
  // Each misspelt name's suggestion, worked out once.
  absl::flat_hash_map<std::string, std::string> suggestions;
  std::vector<UndeclaredType> found;
  const std::size_t count = session.object_count();
  for (std::size_t at = 0; at < count; ++at) {
    const std::string* type = session.TypeNameAt(at);
    // Objects without a type name are passed over, as there is no name to look up.
    if (!type || known.contains(*type)) continue;
    // Many objects can share one misspelt type, so the search runs only when its name is first
    // met. Each such object still gets its own entry in the result.
    const auto [it, fresh] = suggestions.try_emplace(*type);
    if (fresh) {
      Nearest nearest(*type);
      nearest.ConsiderAll(kBuiltInTypes);
      for (const hostsim::Session::DeclaredType& t : declared) nearest.Consider(t.name);
      it->second = nearest.found();
    }
    found.push_back({session.IdAt(at), *type, it->second});
  }
  return found;
}

std::string Describe(const UndeclaredType& u) {
  std::string out = "object " + QuotedPrintable(u.id) + ": type " + QuotedPrintable(u.type) +
                    " is neither declared under types nor built in";
  if (!u.suggestion.empty()) out += " (did you mean " + QuotedPrintable(u.suggestion) + "?)";
  return out;
}

}  // namespace lucompat
