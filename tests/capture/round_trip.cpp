#include "round_trip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "LuCompatibilityCapture.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_capture_test {

CaptureRun Capture(hostsim::Session& session, hostsim::Entry entry, bool rep_only, bool no_context) {
  CaptureRun run;
  run.path = lucompat_tool_test::TempPath("captured.json");
  const std::string& path = run.path;
  session.Install();
  {
    hostsim::BatchContext context;
    VEXListValVEXPLMID ids;
    session.AppendIds(ids);
    run.hresult = LuCompatibilityCaptureSession(path.c_str(), entry == hostsim::Entry::Ids ? &ids : nullptr,
                                                rep_only ? 1 : 0, no_context ? nullptr : &context);
  }
  session.Uninstall();
  if (run.hresult == S_OK) run.text = lucompat_tool_test::ReadFile(path);
  run.balanced = session.Balanced();
  std::ostringstream left;
  for (const auto& i : session.Imbalances()) left << i.name << " " << i.difference << "\n";
  for (const auto& m : session.Misuses()) left << m.name << ": " << m.what << "\n";
  using V = hostsim::Session::Value;
  const std::pair<V, const char*> values[] = {
      {V::ComponentId, "component id"},     {V::Unlocker, "unlocker"}, {V::VersioningInfo, "versioning info"},
      {V::ComponentData, "component data"}, {V::Opener, "opener"},     {V::RootsBag, "roots bag"},
      {V::BatchObject, "batch object"}};
  for (const auto& [value, name] : values)
    if (session.Values(value).live != 0) left << session.Values(value).live << " " << name << " alive\n";
  run.leftovers = left.str();
  return run;
}

std::string Outcome(const lucompat::Report& report) {
  std::map<std::string, int> numbers;
  auto name = [&](const std::optional<std::string>& id) {
    if (!id) return std::string("null");
    auto [it, added] = numbers.emplace(*id, static_cast<int>(numbers.size()) + 1);
    return "#" + std::to_string(it->second);
  };
  std::ostringstream out;
  out << "hresult " << report.hresult << "\nkey " << (report.key ? *report.key : "(none)") << "\nidentificators";
  for (const auto& id : report.identificators) out << " " << name(id);
  if (report.handoff) {
    out << "\nhandoff " << report.handoff->hresult << " dws "
        << (report.handoff->dws_mode ? std::to_string(*report.handoff->dws_mode) : "none") << " selected";
    for (const auto& id : report.handoff->selected) out << " " << name(id);
  }
  out << "\nbalanced " << report.balanced << " problems " << report.problems.size() << "\n";
  std::string trace;
  if (report.trace)
    for (const hostsim::TraceLine& line : *report.trace)
      trace += lucompat::PaddedLevel(line.level) + " " + lucompat::OneLine(line.text) + "\n";
  return out.str() + lucompat_tool_test::NumberPointers(trace);
}

std::string CheckOutcome(hostsim::Session& session, hostsim::Entry entry, bool rep_only) {
  lucompat::CheckOptions options;
  options.entry = entry;
  options.rep_only = rep_only;
  options.handoff = true;
  return Outcome(lucompat::RunCheck(session, options));
}

std::string CheckOutcome(const std::string& text, hostsim::Entry entry, bool rep_only) {
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(text);
  if (!loaded) {
    ADD_FAILURE() << "the captured file is refused: " << loaded.error().Describe("captured") << "\n" << text;
    return "refused";
  }
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  return CheckOutcome(*session, entry, rep_only);
}

}  // namespace lucompat_capture_test
