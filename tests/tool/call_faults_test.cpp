// Call-numbered faults written in a session file: `lucompat check` gives
// what the stand-in's FailCall gives on the same session built in process.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "check_run.h"
#include "json_writer.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// Every fallible call of an editor check over a small structure with a
// publication and an unsaved leaf, failed once and from then on.
TEST(CallFaults, FileFaultsMatchTheStandInsFailCall) {
  const std::string session = R"({"format": "lucompat-session/1", "host": {"fail_calls": [FAULT]},
    "objects": {
      "R": {"kind": "reference", "children": ["I", "P"], "publications": ["U"]},
      "I": {"kind": "instance", "of": "A"},
      "A": {"kind": "reference", "status": "modified"},
      "P": {"kind": "rep_instance", "of": "Q"},
      "Q": {"kind": "rep_reference"},
      "U": {"kind": "publication"}},
    "editor": {"roots": ["R"]}})";
  auto with = [&](const std::string& fault) {
    std::string text = session;
    return text.replace(text.find("FAULT"), 5, fault);
  };
  auto in_process = [&](std::uint64_t k, bool persistent) {
    lucompat::LoadError error;
    std::unique_ptr<hostsim::Session> built = lucompat::LoadAndBuild(with(""), error);
    EXPECT_TRUE(built) << error.Describe("s.json");
    if (k) built->FailCall(k, persistent);
    lucompat::CheckOptions options;
    options.explain = true;
    lucompat::CheckLists lists;
    lucompat::Report report = lucompat::RunCheck(*built, options, &lists);
    // The previews leave the call-numbered fault out, and say so.
    lucompat::AddPreviews(*built, lists, report);
    std::ostringstream written;
    lucompat::WriteJson(written, report);
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(written.str());
    json.erase("trace");
    json.erase("file");  // the tool's names the file it read
    return std::make_pair(json, lucompat::ExitStatus(report));
  };
  const std::uint64_t calls = [&] {
    lucompat::LoadError error;
    std::unique_ptr<hostsim::Session> built = lucompat::LoadAndBuild(with(""), error);
    lucompat::RunCheck(*built, lucompat::CheckOptions{});
    return built->fallible_calls();
  }();
  ASSERT_GT(calls, 10u);
  int differing = 0;  // runs whose outcome a fault changes
  const auto clean = in_process(0, false);
  for (std::uint64_t k = 1; k <= calls; ++k) {
    for (bool persistent : {false, true}) {
      SCOPED_TRACE("call " + std::to_string(k) + (persistent ? " and later" : ""));
      std::string fault = R"({"call": )" + std::to_string(k) + (persistent ? R"(, "once": false})" : "}");
      Output run = Lucompat({"check", TempFile("fail_calls.json", with(fault)), "--json"});
      nlohmann::ordered_json report = nlohmann::ordered_json::parse(run.out, nullptr, false);
      ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
      report.erase("trace");
      report.erase("file");
      auto expected = in_process(k, persistent);
      EXPECT_EQ(report, expected.first);
      EXPECT_EQ(run.status, expected.second);
      differing += report != clean.first;
    }
  }
  EXPECT_GT(differing, 0);
}

}  // namespace
}  // namespace lucompat_tool_test
