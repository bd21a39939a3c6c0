/*
 * Runs the engine once on a session and puts the outcome into a report that no longer needs the
 * engine. RunCheck works in two stages: inside a block it copies what only a living engine can
 * give, and after the block, with the engine gone, it reads the trace and the reference ledger.
 * The remaining functions only translate that report, or single values of it, into JSON, an exit
 * status or words.
 */
#include "check_run.h"

#include <cstdio>
#include <memory>

#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"

namespace lucompat {

namespace {

// Keeps `sink` installed and `session` current for one scope.
class Installed {
 public:
  // The sink goes in before the session, so it is already listening when Install runs.
  // SetTraceSink hands back the sink it replaces, which is kept for the destructor.
  Installed(hostsim::Session& session, hostsim::TraceSink* sink)
      : _session(session), _previous(hostsim::SetTraceSink(sink)) {
    _session.Install();
  }
  // Undoes the constructor in reverse order.
  ~Installed() {
    _session.Uninstall();
    hostsim::SetTraceSink(_previous);
  }
  // A copy would uninstall the session and restore the sink a second time.
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  hostsim::Session& _session;
  hostsim::TraceSink* _previous;
};

std::optional<std::string> IdOf(const hostsim::Session& session, const void* iface) {
  if (!iface) return std::nullopt;
  return session.NameOf(iface);
}

nlohmann::ordered_json Ids(const std::vector<std::optional<std::string>>& ids) {
  // Made an array explicitly, so that an empty list is written as [] and not as null. Null
  // elements become JSON null and keep their positions.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& id : ids) out.push_back(id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr));
  return out;
}

}  // namespace

CheckReport RunCheck(hostsim::Session& session, const CheckOptions& options) {
  CheckReport report;
  report.entry = options.entry;
  // Stands outside the block because its lines are read after the engine's destruction, which may
  // still add to them.
  hostsim::CaptureSink sink;
  {
    // Declared first in the block and so destroyed last: even if an exception leaves the block,
    // the engine dies while the session is still installed.
    Installed installed(session, &sink);
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key;
    auto rep_only = static_cast<unsigned char>(options.rep_only ? 1 : 0);
    if (options.entry == hostsim::Entry::Editor) {
      report.hresult = engine->CheckObjectsInEditor(key, rep_only);
    } else {
      VEXListValVEXPLMID ids = session.MakeIdList();
      report.hresult = engine->CheckObjectsInUX(ids, key, rep_only);
    }
    // No key is empty, so an empty string means the entry wrote none.
    if (key.GetLengthInChar() > 0) report.key = std::string(key.ConvertToChar());
    const VEXListPtrVEXIAdpPLMIdentificator& identificators = lucompat_inspect::Identificators(*engine);
    // The engine's list counts from 1, so the last valid index is Size() itself. The ids are
    // stored as strings and stay valid after the engine is gone.
    for (int i = 1; i <= identificators.Size(); ++i) report.identificators.push_back(IdOf(session, identificators[i]));
    if (options.handoff) {
      // The context lives only in this branch, so it is gone before the ledger is audited. An
      // empty id in its selection stands for a null element.
      hostsim::BatchContext context;
      Handoff handoff;
      handoff.hresult = engine->SetPLMContext(&context);
      for (const std::string& id : context.selected())
        handoff.selected.push_back(id.empty() ? std::nullopt : std::optional<std::string>(id));
      handoff.dws_mode = context.dws_mode();
      report.handoff = std::move(handoff);
    }
    engine.reset();
  }
  report.trace = sink.lines();
  // The ledger is read only now, since references the engine gives back in its destructor would
  // otherwise look like leaks.
  report.balanced = session.Balanced();
  report.problems = session.Imbalances();
  // The sign is turned so that both kinds of problem share one scale: an entry with difference 2
  // here is reported as -2.
  for (const auto& below : session.ReleasesBelowZero())
    report.problems.push_back(hostsim::Session::Imbalance{below.name, -below.difference});
  return report;
}

nlohmann::ordered_json ReportJson(const CheckReport& report) {
  using ordered = nlohmann::ordered_json;
  ordered out;
  out["entry"] = report.entry == hostsim::Entry::Editor ? "editor" : "ids";
  out["hresult"] = report.hresult;
  out["key"] = report.key ? ordered(*report.key) : ordered(nullptr);
  ordered trace = ordered::array();
  for (const auto& line : report.trace)
    trace.push_back(ordered{{"level", hostsim::TraceLevelName(line.level)}, {"text", line.text}});
  out["trace"] = std::move(trace);
  out["identificators"] = Ids(report.identificators);
  // Without a hand-off the member is left out altogether, whereas a missing key or mode is written
  // as null.
  if (report.handoff) {
    ordered handoff;
    handoff["hresult"] = report.handoff->hresult;
    handoff["selected"] = Ids(report.handoff->selected);
    handoff["dws_mode"] = report.handoff->dws_mode ? ordered(*report.handoff->dws_mode) : ordered(nullptr);
    out["handoff"] = std::move(handoff);
  }
  ordered problems = ordered::array();
  for (const auto& p : report.problems) problems.push_back(ordered{{"name", p.name}, {"difference", p.difference}});
  out["references"] = ordered{{"balanced", report.balanced}, {"problems", std::move(problems)}};
  return out;
}

int ExitStatus(const CheckReport& report) {
  // The first match decides, so a run with key "No_Err" and unbalanced references exits with 4.
  if (!report.balanced) return 4;
  // Only negative results count as failures: S_FALSE, which is 1, goes on to the key.
  if (report.hresult < 0 || !report.key) return 3;
  if (*report.key != "No_Err") return 1;
  return 0;
}

std::string KeyMeaning(const std::optional<std::string>& key) {
  if (!key) return "the check reached no verdict and wrote no key";
  static const std::pair<const char*, const char*> kMeanings[] = {
      {"No_Err", "every test passed"},
      {"ErrorMsg.OnlyRepInSession", "the scope holds nothing but part representations"},
      {"ErrorMsg.NeedSave", "the scope has unsaved changes: save them first"},
      {"ErrorMsg.NOTBSFObjFound", "the scope holds a minor version that is not the best so far"},
      {"ErrorMsg.DWSObjFound", "objects of the scope lie in a design workspace"},
      {"ErrorMsg.E-RObjFound", "no object of the scope is of a PLM core type"},
  };
  for (const auto& [k, meaning] : kMeanings)
    if (*key == k) return meaning;
  return "a key this tool does not know";
}

std::string HresultName(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_FAIL:
      return "E_FAIL";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_NOINTERFACE:
      return "E_NOINTERFACE";
    default: {
      // "0x", eight digits and the final null take 11 of the 16 bytes. The cast shows a negative
      // result by its bits: -1 becomes 0xFFFFFFFF.
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
      return buf;
    }
  }
}

}  // namespace lucompat
