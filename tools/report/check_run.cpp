#include "check_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LuCompatibilityIntCmdEngine.h"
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

// Appends every line to `lines`, or drops it when `lines` is null.
class LineSink : public hostsim::TraceSink {
 public:
  explicit LineSink(std::vector<hostsim::TraceLine>* lines) : _lines(lines) {}
  void Write(hostsim::TraceLevel level, std::string_view text) override {
    if (_lines) _lines->push_back({level, std::string(text)});
  }

 private:
  std::vector<hostsim::TraceLine>* _lines;
};

std::optional<std::string> IdOf(const hostsim::Session& session, const void* iface) {
  if (!iface) return std::nullopt;
  return session.NameOf(iface);
}

}  // namespace

Report RunCheck(hostsim::Session& session, const CheckOptions& options) {
  Report report;
  report.entry = options.entry;
  // The lines are formatted either way: only keeping them depends on whether
  // an output asks for them.
  if (options.keep_trace) report.trace.emplace();
  LineSink sink(report.trace ? &*report.trace : nullptr);
  {
    Installed installed(session, &sink);
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    auto rep_only = static_cast<unsigned char>(options.rep_only ? 1 : 0);
    if (options.model) {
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
    if (options.model) {
      RunFacts facts;
      facts.entry = options.entry;
      facts.rep_only = options.rep_only;
      facts.hresult = report.hresult;
      facts.key = report.key;
      facts.session = &session;
      facts.identificators = &positions;
      facts.scope = options.scope;
      report.explanation = Explain(*options.model, facts);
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

}  // namespace lucompat
