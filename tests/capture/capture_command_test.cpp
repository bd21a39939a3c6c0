// lucompat capture end to end: the file it writes checks as its session does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tool_runner.h"

namespace lucompat_capture_test {
namespace {

using lucompat_tool_test::Lucompat;
using lucompat_tool_test::Output;
using nlohmann::json;

// What `check --json --trace --handoff` reports that a capture must keep,
// with objects numbered by first appearance and pointers numbered.
std::string Kept(const std::string& report) {
  json r = json::parse(report);
  std::map<std::string, int> numbers;
  // The number is worked out before emplace runs, so a name not yet in the map gets the count of
  // names so far, while a known one keeps its number, because emplace leaves an existing entry
  // alone. The list ["A", null, "B", "A"] becomes [0, null, 1, 0]; the null stays, since it is not
  // a string.
  auto number = [&](json& ids) {
    for (json& id : ids)
      if (id.is_string()) id = numbers.emplace(id.get<std::string>(), static_cast<int>(numbers.size())).first->second;
  };
  // Both lists share one map and are rewritten inside r before kept copies from it. An object
  // selected in the hand-off therefore carries the number it had among the identificators, and a
  // hand-off that picks another object still shows as a difference.
  number(r["identificators"]);
  number(r["handoff"]["selected"]);
  json kept = {{"hresult", r["hresult"]},
               {"key", r["key"]},
               {"identificators", r["identificators"]},
               {"handoff", r["handoff"]},
               {"references", r["references"]},
               {"trace", r["trace"]}};
  return lucompat_tool_test::NumberPointers(kept.dump(1));
}

TEST(CaptureCommand, EveryExampleChecksAsItsCapture) {
  for (const std::string& example : lucompat_tool_test::ExampleFiles()) {
    SCOPED_TRACE(example);
    const std::string out = lucompat_tool_test::TempPath("captured.json");
    Output captured = Lucompat({"capture", example, "-o", out});
    ASSERT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(captured.out, "");
    EXPECT_NE(captured.err.find("lucompat: wrote " + out + " (the "), std::string::npos) << captured.err;

    Output direct = Lucompat({"check", example, "--json", "--trace", "--handoff"});
    Output replay = Lucompat({"check", out, "--json", "--trace", "--handoff"});
    // Compared with the direct run and not with 0, so an example whose check ends in another
    // status must end the same way in its replay.
    EXPECT_EQ(replay.status, direct.status);
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(Kept(replay.out), Kept(direct.out));
  }
}

TEST(CaptureCommand, RefusesWhatItCannotWrite) {
  const std::string example = lucompat_tool_test::Source("examples/exportable.json");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"capture", example, "-o", "-"}, "lucompat: capture writes a file: -o must name one, not standard output\n"},
      {{"capture", example, "-o", "/nonexistent-folder/out.json"},
       "lucompat: cannot write /nonexistent-folder/out.json: No such file or directory\n"},
  };
  for (const auto& row : rows) {
    Output run = Lucompat(row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, row.message);
  }
  // Never over the session it reads.
  const std::string copy = lucompat_tool_test::TempFile("session.json", lucompat_tool_test::ReadFile(example));
  // The copy serves as input and output at once; reading it back against the untouched example
  // shows that the refusal left its bytes as they were.
  Output over = Lucompat({"capture", copy, "-o", copy});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(lucompat_tool_test::ReadFile(copy), lucompat_tool_test::ReadFile(example));
}

TEST(CaptureCommand, EntryAndSwitchOverrideTheFiles) {
  const std::string out = lucompat_tool_test::TempPath("captured.json");
  Output run = Lucompat({"capture", lucompat_tool_test::Source("examples/ids_documents.json"), "--entry", "editor",
                         "--rep-only", "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const json file = json::parse(lucompat_tool_test::ReadFile(out));
  // The entry stands twice in a capture, once as what a later check runs and once in the record of
  // how the capture was made; the option has to reach both.
  EXPECT_EQ(file["entry"], "editor");
  EXPECT_EQ(file["captured"]["entry"], "editor");
  EXPECT_EQ(file["rep_only"], true);
}

}  // namespace
}  // namespace lucompat_capture_test
