/*
 * Turns the result of an engine check into one string, so that a session and its capture can be
 * compared by plain equality. Capture writes a session to a temporary file; CheckOutcome runs the
 * engine on a live session, or on one rebuilt from captured text, and both forms end in Outcome.
 */
#include "round_trip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_capture_test {

CaptureRun Capture(hostsim::Session& session, hostsim::Entry entry, bool rep_only, bool no_context) {
  return CaptureTo(lucompat_tool_test::TempPath("captured.json"), session, entry, rep_only, no_context);
}

std::string Outcome(const lucompat::Report& report) {
  std::map<std::string, int> numbers;
  auto name = [&](const std::optional<std::string>& id) {
    if (!id) return std::string("null");
    // The size is read before the insertion and an id already present keeps its number, so A, B, A
    // gives #1 #2 #1. The hand-off below shares the map: B selected there is #2 again.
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
  // Pointers are numbered over the joined trace, not line by line.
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
    // Without a session to check, the failure is recorded here and a fixed word is returned.
    ADD_FAILURE() << "the captured file is refused: " << loaded.error().Describe("captured") << "\n" << text;
    return "refused";
  }
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  return CheckOutcome(*session, entry, rep_only);
}

}  // namespace lucompat_capture_test
