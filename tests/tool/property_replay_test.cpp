// Sessions the property generator makes, written as session files, replay
// through `lucompat check` with the outcome of the same session built in
// process: result, key, trace, identificators, hand-off and references.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check_run.h"
#include "explain.h"
#include "generator.h"
#include "json_writer.h"
#include "session_spec.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

using lucompat_property::Flavour;

// The random sessions of seeds 1 to 40 in both flavours, then the fixed
// sessions of the fault sweep with a call fault at a few places.
std::vector<std::pair<std::string, lucompat_property::SessionSpec>> PropertySessions() {
  std::vector<std::pair<std::string, lucompat_property::SessionSpec>> out;
  for (std::uint64_t seed = 1; seed <= 40; ++seed)
    for (Flavour flavour : {Flavour::Faulty, Flavour::Modelled})
      out.emplace_back("seed " + std::to_string(seed) + (flavour == Flavour::Faulty ? " faulty" : " modelled"),
                       lucompat_property::GenerateSession(seed, flavour));
  for (lucompat_property::NamedSession& named : lucompat_property::SweepSessions()) {
    for (std::uint64_t k : {0, 1, 3, 8}) {
      lucompat_property::SessionSpec spec = named.spec;
      spec.fail_call = k;
      spec.fail_call_persistent = k == 8;
      out.emplace_back("sweep " + named.name + " call " + std::to_string(k), std::move(spec));
    }
  }
  return out;
}

TEST(PropertySessions, PrintedSessionsReplayWithTheSameOutcome) {
  int faulty_links = 0;  // links to objects of unexpected kinds
  int call_faults = 0;   // sessions with a call-numbered fault
  for (const auto& [name, spec] : PropertySessions()) {
    const std::string text = lucompat_property::ToSessionFile(spec);
    SCOPED_TRACE(name + "\n" + text);

    lucompat::CheckOptions options;
    options.entry = nlohmann::json::parse(text).at("entry") == "ids" ? hostsim::Entry::Ids : hostsim::Entry::Editor;
    options.rep_only = spec.rep_only;
    options.handoff = true;
    options.explain = true;
    std::unique_ptr<hostsim::Session> built = lucompat_property::BuildSession(spec);
    lucompat::CheckLists lists;
    lucompat::Report report = lucompat::RunCheck(*built, options, &lists);
    lucompat::AddPreviews(*built, lists, report);
    const std::string file = TempFile("property.json", text);
    report.file = file;
    report.warnings = lucompat::FileWarnings(*built, text);
    std::ostringstream expected;
    lucompat::WriteJson(expected, report);

    Output run = Lucompat({"check", file, "--json", "--trace", "--handoff"});
    std::string warnings;
    for (const lucompat::FileWarning& w : report.warnings)
      warnings += "lucompat: warning: " + lucompat::WarningText(file, w) + "\n";
    EXPECT_EQ(run.err, warnings);
    EXPECT_EQ(run.status, lucompat::ExitStatus(report));
    EXPECT_EQ(NumberPointers(run.out), NumberPointers(expected.str()));

    call_faults += spec.fail_call != 0;
    for (const lucompat_property::ObjectSpec& o : spec.objects) {
      const lucompat_property::ObjectSpec* of = o.of ? spec.Find(*o.of) : nullptr;
      const lucompat_property::ObjectSpec* instance = o.instance ? spec.Find(*o.instance) : nullptr;
      faulty_links += (of && of->kind != hostsim::Kind::Reference && of->kind != hostsim::Kind::RepReference) ||
                      (instance && instance->kind != hostsim::Kind::Instance);
    }
  }
  EXPECT_GT(faulty_links, 0) << "no session links to an object of an unexpected kind";
  EXPECT_GT(call_faults, 0) << "no session has a call-numbered fault";
}

}  // namespace
}  // namespace lucompat_tool_test
