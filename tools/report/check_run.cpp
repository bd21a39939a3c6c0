#include "check_run.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LuCompatibilityIntCmdEngine.h"
#include "absl/container/flat_hash_map.h"
#include "engine_inspect.h"

namespace lucompat {

namespace {

// Keeps `sink` installed and `session` current for one scope.
class Installed {
 public:
  Installed(hostsim::Session& session, hostsim::TraceSink* sink)
      : _session(session), _previous(hostsim::SetTraceSink(sink)) {
    _session.Install();
  }
  ~Installed() {
    _session.Uninstall();
    hostsim::SetTraceSink(_previous);
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  hostsim::Session& _session;
  hostsim::TraceSink* _previous;
};

// Appends every line to `lines`, or drops it when `lines` is null; tells
// `on_pass`, when set, the number of each pass of the editor entry.
class LineSink : public hostsim::TraceSink {
 public:
  explicit LineSink(std::vector<hostsim::TraceLine>* lines, const std::function<void(int)>* on_pass = nullptr)
      : _lines(lines), _on_pass(on_pass) {}
  void Write(hostsim::TraceLevel level, std::string_view text) override {
    static constexpr std::string_view kPass = "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number ";
    if (_on_pass && *_on_pass && level == hostsim::TraceLevel::Log && text.starts_with(kPass)) {
      int pass = 0;
      std::from_chars(text.data() + kPass.size(), text.data() + text.size(), pass);
      (*_on_pass)(pass);
    }
    if (_lines) _lines->push_back({level, std::string(text)});
  }

 private:
  std::vector<hostsim::TraceLine>* _lines;
  const std::function<void(int)>* _on_pass;
};

std::optional<std::string> IdOf(const hostsim::Session& session, const void* iface) {
  if (!iface) return std::nullopt;
  return session.NameOf(iface);
}

}  // namespace

Report RunCheck(hostsim::Session& session, const CheckOptions& options, CheckLists* lists) {
  Report report;
  report.entry = options.entry;
  // Nothing the engine does depends on its trace channel (the property tests
  // hold it to that), so when no output asks for the lines the channel is
  // off and none is formatted.
  if (options.keep_trace) report.trace.emplace();
  LineSink sink(report.trace ? &*report.trace : nullptr, &options.on_pass);
  const bool traced = session.settings().trace;
  if (!options.keep_trace) session.settings().trace = false;
  {
    Installed installed(session, &sink);
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    auto rep_only = static_cast<unsigned char>(options.rep_only ? 1 : 0);
    if (options.explain) {
      session.ClearCalls();
      session.RecordCalls(ExplainedCalls(options.rep_only));
    }
    if (options.entry == hostsim::Entry::Editor) {
      report.hresult = engine->CheckObjectsInEditor(key, rep_only);
    } else {
      VEXListValVEXPLMID ids;
      session.AppendIds(ids);
      report.hresult = engine->CheckObjectsInUX(ids, key, rep_only);
    }
    // The hand-off's calls are no part of the check.
    session.RecordCalls(false);
    // No key is empty, so an empty string means the entry wrote none.
    if (!hostsim::Text(key).empty()) report.key = hostsim::Text(key);
    const VEXListPtrVEXIAdpPLMIdentificator& identificators = lucompat_inspect::Identificators(*engine);
    if (lists) lists->occurrence_mode = lucompat_inspect::OccurrenceMode(*engine);
    // Positions now, names at the end: the names of a large list are
    // written out once the engine's lists, the call log and the
    // explanation's indexes are gone.
    std::vector<std::int64_t> positions;
    positions.reserve(static_cast<std::size_t>(std::max(0, identificators.Size())));
    std::vector<std::pair<std::size_t, std::optional<std::string>>> unplaced;  // not among the objects
    for (int i = 1; i <= identificators.Size(); ++i) {
      const std::int64_t at = identificators[i] ? session.PositionBehind(identificators[i]) : -1;
      if (at < 0) unplaced.emplace_back(positions.size(), IdOf(session, identificators[i]));
      positions.push_back(at);
    }
    if (options.handoff) {
      hostsim::BatchContext context;
      Handoff handoff;
      handoff.hresult = engine->SetPLMContext(&context);
      for (const std::string& id : context.selected())
        handoff.selected.push_back(id.empty() ? std::nullopt : std::optional<std::string>(id));
      handoff.dws_mode = context.dws_mode();
      report.handoff = std::move(handoff);
    }
    engine.reset();
    // Worked out once the engine is gone, so that its lists and the
    // explanation's indexes are never in memory together.
    if (options.explain) {
      RunFacts facts;
      facts.entry = options.entry;
      facts.rep_only = options.rep_only;
      facts.hresult = report.hresult;
      facts.key = report.key;
      facts.session = &session;
      facts.identificators = &positions;
      facts.scope = options.scope;
      report.explanation = Explain(facts, lists);
      session.ClearCalls();
    }
    report.identificators.reserve(positions.size());
    auto next_unplaced = unplaced.begin();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (next_unplaced != unplaced.end() && next_unplaced->first == i)
        report.identificators.push_back(std::move((next_unplaced++)->second));
      else
        report.identificators.emplace_back(session.IdAt(static_cast<std::size_t>(positions[i])));
    }
  }
  session.settings().trace = traced;
  report.balanced = session.Balanced();
  report.problems = session.Imbalances();
  for (const auto& below : session.ReleasesBelowZero())
    report.problems.push_back(hostsim::Session::Imbalance{below.name, -below.difference});
  // A misuse leaves the count right but the order wrong: the entry is named
  // with what went wrong, and its count stands at 0.
  for (const auto& misuse : session.Misuses())
    report.problems.push_back(hostsim::Session::Imbalance{misuse.name + ": " + misuse.what, 0});
  return report;
}

namespace {

// The tests of the chain after the representation-only one, which has no
// method of its own.
constexpr const char* kChain[] = {"NeedSave", "NOTBSFObjFound", "DWSObjFound", "E-RObjFound"};

// One run of one test method on a fresh engine given the check's lists, on
// the session the check ran on.
class PreviewRun {
 public:
  PreviewRun(hostsim::Session& session, CheckLists& lists) : _session(session), _lists(lists), _explainer(session) {}

  // Runs `test` on `verdict` with `identificators` as the engine's list.
  TestFinding Run(const char* test, const std::vector<std::uint32_t>& verdict,
                  const std::vector<std::uint32_t>& identificators) {
    std::string_view name = test;
    VEXListPtrVEXBaseUnknown list(0);
    for (std::uint32_t at : verdict)
      if (VEXIPLMComponent* c = _session.ComponentAt(at)) list.Append(static_cast<VEXBaseUnknown*>(c));
    std::vector<std::int64_t> positions;
    std::optional<std::string> key = "No_Err";
    HRESULT hr = S_OK;
    bool would_fail = false;
    {
      auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
      VEXListPtrVEXIAdpPLMIdentificator& held = lucompat_inspect::IdentificatorsToFill(*engine);
      for (std::uint32_t at : identificators)
        if (VEXIAdpPLMIdentificator* id = _session.IdentificatorAt(at)) {
          id->AddRef();
          held.Append(id);
          positions.push_back(at);
        }
      lucompat_inspect::SetOccurrenceMode(*engine, _lists.occurrence_mode);
      _session.ClearCalls();
      _session.RecordCalls(ExplainedCalls(false));
      if (name == "NeedSave") {
        unsigned char dirty = 0;
        // The verdict treats an empty list as saved without asking.
        if (list.Size() > 0) hr = engine->DetectDirtyComponents(list, dirty);
        if (FAILED(hr)) {
          key.reset();
          would_fail = true;
        } else {
          would_fail = dirty != 0;
        }
      } else if (name == "NOTBSFObjFound") {
        // The verdict skips the test when any minor version may be exported.
        would_fail = !_session.settings().process_any_minor && engine->CheckIfObjsAreBSF(list) == 0;
      } else if (name == "DWSObjFound") {
        would_fail = engine->CheckIfObjsBelongToDWS() == 1;
      } else {
        would_fail = engine->CheckIfObjsAreNotERType(held, 0) == 1;
      }
      _session.RecordCalls(false);
      if (would_fail && key) key = "ErrorMsg." + std::string(name);
      RunFacts facts;
      facts.entry = _session.entry();
      facts.hresult = key ? S_OK : E_FAIL;
      facts.key = key;
      facts.session = &_session;
      facts.identificators = &positions;
      facts.verdict = &verdict;
      TestFinding f = _explainer.Explain(facts, name);
      _session.ClearCalls();
      f.ran = false;
      f.failed = false;
      f.would_fail = would_fail;
      return f;
    }
  }

 private:
  hostsim::Session& _session;
  CheckLists& _lists;
  const TestExplainer _explainer;
};

}  // namespace

void AddPreviews(hostsim::Session& session, CheckLists& lists, Report& report) {
  Explanation& e = report.explanation;
  // The tests the chain did not reach: those after the last that ran, when
  // the verdict ran at all.
  std::size_t first = std::size(kChain);
  if (lists.verdict_ran && !e.tests.empty()) {
    const std::string& last = e.tests.back().test;
    first = 0;
    for (std::size_t k = 0; k < std::size(kChain); ++k)
      if (last == kChain[k]) first = k + 1;
  }
  const std::vector<std::uint32_t>& unchecked = lists.unchecked;
  if (first == std::size(kChain) && unchecked.empty()) return;

  // Call-numbered faults count the calls of a whole check; a test method
  // alone makes other calls, so they are left out and said to be.
  const bool had_call_faults = session.call_fault_count() > 0;
  session.FailCall(0, false);
  // Nothing keeps its lines.
  const bool traced = session.settings().trace;
  session.settings().trace = false;
  LineSink sink(nullptr);
  {
    Installed installed(session, &sink);
    PreviewRun run(session, lists);
    for (std::size_t k = first; k < std::size(kChain); ++k) {
      TestFinding f = run.Run(kChain[k], lists.verdict, lists.identificators);
      for (Culprit& c : f.culprits) c.path = PathOf(session, lists, e.paths, c.at);
      if (had_call_faults)
        f.note = (f.note ? *f.note + "; " : std::string()) +
                 "the file's call-numbered faults (host.fail_calls) number the calls of a whole check and were left "
                 "out of this preview, which may differ";
      e.tests.push_back(std::move(f));
    }
    if (!unchecked.empty()) {
      // The objects never checked: the unsaved-change and best-so-far tests
      // on them alone, the workspace and core-type tests, which judge the
      // list as a whole, on the check's identificators with them added.
      std::vector<std::uint32_t> all = lists.identificators;
      std::vector<bool> listed(session.object_count());
      for (std::uint32_t at : all) listed[at] = true;
      for (std::uint32_t at : unchecked)
        if (!listed[at]) all.push_back(at);
      // What the tests find on each object, by its session position.
      absl::flat_hash_map<std::uint32_t, std::vector<WouldFail>> found;
      for (const char* test : kChain) {
        const bool alone = std::string_view(test) == "NeedSave" || std::string_view(test) == "NOTBSFObjFound";
        TestFinding f = alone ? run.Run(test, unchecked, unchecked) : run.Run(test, lists.verdict, all);
        if (!f.would_fail) continue;
        for (Culprit& c : f.culprits) found[c.at].push_back({test, std::move(c.reason)});
      }
      for (std::size_t i = 0; i < e.unchecked.size(); ++i)
        if (auto it = found.find(lists.unchecked[i]); it != found.end())
          e.unchecked[i].would_fail = std::move(it->second);
    }
  }
  session.settings().trace = traced;
}

}  // namespace lucompat
