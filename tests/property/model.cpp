/*
 * Predicts what a session's calls return and leave behind by replaying its spec on plain ids,
 * without running an engine. Predict builds a Model and runs the calls in order: the editor call
 * expands roots into components, the id call filters the listed ids, and both hand what survives
 * to the same chain of checks for a result and a message key. The identificator list and the
 * occurrence flag last as long as the Model, so an earlier call can change what a later one
 * predicts. The hand-off is worked out last, from the identificators still held.
 */
#include "model.h"

#include <algorithm>

namespace lucompat_property {

using hostsim::Kind;

bool ExpectedResult::Matches(HRESULT hr) const {
  switch (kind) {
    case Kind::Unknown:
      return true;
    case Kind::Exact:
      return hr == value;
    case Kind::Failure:
      // Only the sign counts for the two loose kinds, so S_FALSE (1) matches a success but not an
      // exact S_OK.
      return hr < 0;
    case Kind::Success:
      return hr >= 0;
  }
  return false;
}

std::string ExpectedResult::Describe() const {
  switch (kind) {
    case Kind::Unknown:
      return "any result";
    case Kind::Exact:
      return std::to_string(value);
    case Kind::Failure:
      return "a failure";
    case Kind::Success:
      return "a success";
  }
  return "";
}

namespace {

const char* const kCoreKinds[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance"};

class Model {
 public:
  Model(const SessionSpec& spec, const ModelChoices& choices) : _s(spec), _c(choices) {}

  Prediction Run() {
    Prediction p;
    for (SessionSpec::Call call : _s.calls) {
      switch (call) {
        case SessionSpec::Call::Editor:
          p.calls.push_back(Editor());
          break;
        case SessionSpec::Call::Ids:
          p.calls.push_back(Ids());
          break;
        case SessionSpec::Call::FillIds:
          p.calls.push_back(FillIds());
          break;
      }
    }
    if (!_s.null_context) {
      if (!_identificators.empty()) {
        // The hand-off succeeds even when no identificator qualifies; selected is then just empty.
        // Otherwise it keeps the list's order and duplicates.
        p.handoff_selects = true;
        p.handoff_result = S_OK;
        for (const std::string& id : _identificators)
          if (TypeGiven(id) && IsCore(Type(id))) p.selected.push_back(id);
      }
      // Depends on the context and the host setting alone, so it applies with an empty
      // identificator list too.
      if (_s.host.dws_support != 0) p.dws_mode = 1;
    }
    return p;
  }

 private:
  // Dereferences the lookup unchecked, so the id must exist in the spec; Ids and FillIds test Find
  // before they get here.
  const ObjectSpec& Obj(const std::string& id) const { return *_s.Find(id); }
  bool Faulted(const std::string& id, const char* op) const {
    const ObjectSpec& o = Obj(id);
    return std::any_of(o.faults.begin(), o.faults.end(), [&](const Fault& f) { return f.op == op; });
  }
  /// The object has an adapter identificator (found from its PLM id).
  bool HasIdentificator(const std::string& id) const { return EffectiveType(Obj(id)).has_value(); }
  /// GetAdpID on its component gives the identificator.
  bool AdpIdGives(const std::string& id) const { return HasIdentificator(id) && !Faulted(id, "GetAdpID"); }
  std::string Type(const std::string& id) const { return EffectiveType(Obj(id)).value_or(""); }
  bool IsA(const std::string& id, const char* kind) const { return IsKindOf(_s, Type(id), kind); }
  bool IsCore(const std::string& type) const {
    return std::any_of(std::begin(kCoreKinds), std::end(kCoreKinds),
                       [&](const char* kind) { return IsKindOf(_s, type, kind); });
  }
  bool Dirty(const std::string& id) const {
    const ObjectSpec& o = Obj(id);
    // A fault in either call hides the status, so the object does not ask for a save; nor does an
    // unwritten status or one outside 1 to 3.
    if (Faulted(id, "ComponentId") || Faulted(id, "GetTodoStatus")) return false;
    return !o.status_unwritten && o.status >= 1 && o.status <= 3;
  }
  /// GetAdpType on the object's identificator gives its type.
  bool TypeGiven(const std::string& id) const { return HasIdentificator(id) && !Faulted(id, "GetAdpType"); }
  // The first matching fault wins. Without a match *result stays as it was, which is how
  // AttachedAnswer keeps its preset S_OK.
  bool HostFaulted(const char* op, HRESULT* result = nullptr) const {
    for (const Fault& f : _s.host_faults)
      if (f.op == op) {
        if (result) *result = f.result;
        return true;
      }
    return false;
  }
  /// What IsAttachedToWorkspace answers in `mode`.
  HRESULT AttachedAnswer(int mode) const {
    HRESULT result = S_OK;
    HostFaulted(mode == 1 ? "IsAttachedToWorkspace@1" : "IsAttachedToWorkspace@0", &result);
    return result;
  }

  void Publications(const std::string& id, std::vector<std::string>& out) const {
    const ObjectSpec& o = Obj(id);
    if (!o.publications) return;
    for (const hostsim::Link& item : *o.publications) {
      // Items after a null are lost even when valid: publication a, null, publication b gives only
      // a. An item of another kind is merely skipped.
      if (!item) break;  // a null item ends the iteration
      if (Obj(*item).kind == Kind::Publication) out.push_back(*item);
    }
  }

  // One object still to be expanded, with the identities leading to it. In a reference tree the
  // path ends with id itself; below an occurrence root it ends with the reference that id stands
  // for.
  struct Node {
    std::string id;
    std::vector<std::string> path;
  };

  /// Root expansion; false when the root has to be opened instead.
  bool Expand(const std::string& root, std::vector<std::string>& out) {
    const ObjectSpec& r = Obj(root);
    out.push_back(root);
    switch (r.kind) {
      case Kind::Reference: {
        // Each element of a level with the identities on its path from the
        // root: a reference that repeats one of them is a cycle, and the
        // expansion gives up once the level is done.
        std::vector<Node> level{{root, {root}}};
        while (!level.empty()) {
          std::vector<Node> next;
          bool cycle = false;
          for (const Node& node : level) {
            const std::string& reference = node.id;
            const ObjectSpec& o = Obj(reference);
            if (o.children.empty()) {
              if (_c.publications_of_childless_reference) Publications(reference, out);
              continue;
            }
            for (const hostsim::Link& child : o.children) {
              if (!child) continue;
              const ObjectSpec& c = Obj(*child);
              if (c.kind == Kind::Instance) {
                out.push_back(*child);
                // An instance that points nowhere is still listed, but there is nothing to descend
                // into.
                if (!c.of) continue;
                out.push_back(*c.of);
                // Looks at this node's own path, not at everything seen so far. If A holds B and C
                // and both hold D, D is listed and expanded twice without a cycle; if D then holds
                // A, the path A, B, D already contains A and the expansion fails.
                cycle |= std::find(node.path.begin(), node.path.end(), *c.of) != node.path.end();
                next.push_back({*c.of, node.path});
                next.back().path.push_back(*c.of);
              } else if (c.kind == Kind::RepInstance) {
                out.push_back(*child);
                if (!c.of) continue;
                out.push_back(*c.of);
                Publications(*c.of, out);
              }
            }
            Publications(reference, out);
          }
          // This also bounds the loop: a path without repeats cannot be longer than the number of
          // distinct objects.
          if (cycle) return false;
          level = std::move(next);
        }
        return true;
      }
      case Kind::Occurrence: {
        // Set before the test for children and not reset afterwards, so it also governs the
        // workspace question for later roots and calls, even if this root ends up being opened.
        _occurrence_mode = true;
        if (r.children.empty()) return false;
        if (_c.publications_of_occurrence_root && r.reference) Publications(*r.reference, out);
        // The identity of a child occurrence is the reference it stands for.
        std::vector<Node> level{{root, {root}}};
        while (!level.empty()) {
          std::vector<Node> next;
          bool cycle = false;
          for (const Node& node : level) {
            for (const hostsim::Link& child : Obj(node.id).children) {
              if (!child) continue;
              const ObjectSpec& c = Obj(*child);
              if (c.instance) out.push_back(*c.instance);
              // Without a reference the child is not queued, so its own children are not visited,
              // though its instance stays listed.
              if (!c.reference) continue;
              out.push_back(*c.reference);
              cycle |= std::find(node.path.begin(), node.path.end(), *c.reference) != node.path.end();
              next.push_back({*child, node.path});
              next.back().path.push_back(*c.reference);
              Publications(*c.reference, out);
            }
          }
          if (cycle) return false;
          level = std::move(next);
        }
        return true;
      }
      case Kind::RepReference:
        // The root was already added ahead of the switch, so it appears twice.
        out.push_back(root);
        if (_c.publications_of_rep_root) Publications(root, out);
        return true;
      default:
        return false;
    }
  }

  // The answer byte of the best-so-far test.
  int BestSoFar(const std::vector<std::string>& components) const {
    // Stays 0 when no component is a reference or representation reference with a readable type,
    // so such a list counts as not best so far.
    int answer = 0;
    for (const std::string& id : components) {
      if (!AdpIdGives(id) || !TypeGiven(id)) continue;
      if (!IsA(id, "PLMCoreReference") && !IsA(id, "PLMCoreRepReference")) continue;
      if (Faulted(id, "CheckIsBestSoFar")) {
        // The failed question writes nothing; the batch object service
        // answers for the whole identificator list instead.
        bool answered = false;
        if (!HostFaulted("GetBSFMinors")) {
          answered = true;
          if (_s.host.bsf_minors)
            answer = *_s.host.bsf_minors;
          else
            answer = std::any_of(_identificators.begin(), _identificators.end(),
                                 [&](const std::string& i) { return !Obj(i).bsf; });
        }
        if (!answered && _c.bsf_fallback_failure_confirms_nothing) return 0;
        // The fallback's answer reads the other way round: a nonzero value means minors were
        // found, so 0 becomes 1. If the service failed too, answer still holds the value from
        // before the fault: 0 for the first component asked gives 1, while 1 left by an earlier
        // component gives 0.
        return answer == 0 ? 1 : 0;
      }
      answer = Obj(id).bsf ? 1 : 0;
      if (answer == 0) return 0;
    }
    return answer;
  }

  struct Verdict {
    HRESULT result;
    std::optional<std::string> key;
  };

  Verdict CheckObjects(const std::vector<std::string>& components) const {
    if (_s.rep_only && !components.empty()) {
      bool only_reps = true;
      for (const std::string& id : components) {
        // Components that cannot be typed are skipped without clearing the flag, so a list made up
        // only of those also ends in the representation-only message.
        if (!AdpIdGives(id) || !TypeGiven(id)) continue;
        if (!IsA(id, "PLMCoreRepReference") || Obj(id).extension != "VEXPart") only_reps = false;
      }
      if (only_reps) return {S_OK, "ErrorMsg.OnlyRepInSession"};
    }
    if (!components.empty()) {
      // Ends the checks with a failure and no key before any object's status is looked at.
      if (!_s.host.save_scope) return {E_FAIL, std::nullopt};
      for (const std::string& id : components)
        if (Dirty(id)) return {S_OK, "ErrorMsg.NeedSave"};
    }
    if (!_s.host.process_any_minor && BestSoFar(components) == 0) return {S_OK, "ErrorMsg.NOTBSFObjFound"};
    if (!_identificators.empty()) {
      HRESULT answer = _occurrence_mode ? AttachedAnswer(0) : AttachedAnswer(1);
      // Outside occurrence mode, anything but S_OK, S_FALSE included, leads to a second question
      // in mode 0. If the final answer is a failure, only the workspace test is skipped; the core
      // kind test below still runs.
      if (!_occurrence_mode && answer != S_OK) answer = AttachedAnswer(0);
      if (answer >= 0) {
        const auto in_reference = std::count_if(_identificators.begin(), _identificators.end(),
                                                [&](const std::string& id) { return !Obj(id).workspace; });
        // With three identificators, all three outside a workspace pass. One outside and two
        // inside are refused whatever the host supports, and all three inside are refused only
        // when dws_support is 0.
        if (in_reference != static_cast<long>(_identificators.size()) &&
            (in_reference != 0 || _s.host.dws_support == 0))
          return {S_OK, "ErrorMsg.DWSObjFound"};
      }
      // A single identificator of a core kind is enough; one whose type cannot be read does not
      // count.
      if (std::none_of(_identificators.begin(), _identificators.end(),
                       [&](const std::string& id) { return TypeGiven(id) && IsCore(Type(id)); }))
        return {S_OK, "ErrorMsg.E-RObjFound"};
    }
    return {S_OK, "No_Err"};
  }

  EntryPrediction Editor() {
    EntryPrediction p;
    if (!_s.editor_roots || _s.editor_roots->empty()) {
      p.result = ExpectedResult::Exact(E_FAIL);
      p.key = std::nullopt;
      p.identificators = _identificators;
      return p;
    }
    p.result = ExpectedResult::Exact(S_OK);
    std::vector<std::string> components;
    std::vector<std::string> verdict;
    for (const hostsim::Link& root : *_s.editor_roots) {
      if (!root) continue;
      std::vector<std::string> expanded;
      if (Expand(*root, expanded)) {
        components.insert(components.end(), expanded.begin(), expanded.end());
      } else {
        // What the failed expansion found is given up; the earlier roots'
        // components stay, and what the opening loads comes after them.
        if (!AdpIdGives(*root)) {
          // Stops at once: later roots are not visited, and the list stays as the last completed
          // root left it.
          p.result = ExpectedResult::Exact(E_INVALIDARG);
          p.key = std::nullopt;
          p.identificators = _identificators;
          return p;
        }
        // No opens entry means the root itself is loaded, while an empty one loads nothing.
        for (const hostsim::Link& loaded : Obj(*root).opens.value_or(std::vector<hostsim::Link>{*root})) {
          if (!loaded) break;
          components.push_back(*loaded);
        }
      }
      // Both lists are rebuilt from all components gathered so far, so handling a second root does
      // not repeat the first root's entries, and leftovers of an earlier call are dropped.
      _identificators.clear();
      verdict.clear();
      for (const std::string& id : components) {
        if (AdpIdGives(id)) {
          _identificators.push_back(id);
          verdict.push_back(id);
          p.result = ExpectedResult::Exact(S_OK);
        } else {
          p.result = {ExpectedResult::Kind::Failure, 0};
        }
      }
    }
    p.identificators = _identificators;
    // The running result survives only here. It is S_OK if there were no components at all, and a
    // failure if none of them gave an identificator.
    if (verdict.empty()) {
      p.key = std::nullopt;
      if (_c.fails_without_verdict) p.result = FailedWithoutVerdict(p.result);
      return p;
    }
    const Verdict v = CheckObjects(verdict);
    p.result = ExpectedResult::Exact(v.result);
    p.key = v.key;
    return p;
  }

  // A failing running result stays; a successful one becomes E_FAIL.
  static ExpectedResult FailedWithoutVerdict(const ExpectedResult& running) {
    switch (running.kind) {
      case ExpectedResult::Kind::Exact:
        return running.value < 0 ? running : ExpectedResult::Exact(E_FAIL);
      case ExpectedResult::Kind::Success:
        return ExpectedResult::Exact(E_FAIL);
      case ExpectedResult::Kind::Failure:
      case ExpectedResult::Kind::Unknown:
        // An unknown result ends as a failure either way: a failing one stays, and a successful
        // one turns into E_FAIL.
        return {ExpectedResult::Kind::Failure, 0};
    }
    return running;
  }

  EntryPrediction FillIds() {
    // Appends without clearing, so repeated calls pile up duplicates. Documents are not filtered
    // out here, unlike in Ids.
    for (const std::string& id : _s.ids)
      if (_s.Find(id) && HasIdentificator(id)) _identificators.push_back(id);
    EntryPrediction p;
    p.result = ExpectedResult::Exact(S_OK);
    p.key = std::nullopt;
    p.identificators = _identificators;
    return p;
  }

  EntryPrediction Ids() {
    EntryPrediction p;
    p.result = ExpectedResult::Exact(E_FAIL);
    // Only the presence of the variable counts, not its value. It puts an id on the list before
    // its component is looked up, so an id whose lookup fails is kept there but takes no part in
    // the verdict.
    const bool retain_all = _s.host.env && _s.host.env->count("XKR_ODT_OUT") != 0;
    std::vector<std::string> verdict;
    for (const std::string& id : _s.ids) {
      if (!_s.Find(id) || !HasIdentificator(id)) {
        p.result = {};  // whatever the lookup answered
        continue;
      }
      p.result = {ExpectedResult::Kind::Success, 0};
      // A document reaches neither list, yet it has already set the running result to success.
      if (IsA(id, "PLMDMTDocument")) continue;
      if (retain_all) _identificators.push_back(id);
      // Either lookup alone is enough; the component is missing only when both are faulted.
      const bool found = !(Faulted(id, "GetPLMCompFromAdpIdentificator") && Faulted(id, "GetPLMCompInNavTOS"));
      if (!found) continue;
      verdict.push_back(id);
      if (!retain_all) _identificators.push_back(id);
    }
    p.identificators = _identificators;
    if (verdict.empty()) {
      p.key = std::nullopt;
      if (_c.fails_without_verdict) p.result = FailedWithoutVerdict(p.result);
      return p;
    }
    const Verdict v = CheckObjects(verdict);
    p.result = ExpectedResult::Exact(v.result);
    p.key = v.key;
    return p;
  }

  // Both inputs are held by reference and must outlive the Model.
  const SessionSpec& _s;
  const ModelChoices& _c;
  std::vector<std::string> _identificators;
  bool _occurrence_mode = false;
};

}  // namespace

// Each prediction starts from a fresh Model, so no identificators or occurrence flag leak from one
// session to the next.
Prediction Predict(const SessionSpec& spec, const ModelChoices& choices) { return Model(spec, choices).Run(); }

}  // namespace lucompat_property
