// Usage errors name what is wrong and where to read more; help says how to
// read the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

TEST(Usage, ErrorsPointToTheRightHelp) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"chek", "x.json"},
       "lucompat: unknown subcommand 'chek' (did you mean 'check'?) (subcommands: check, validate, graph, generate, "
       "capture)\n"},
      {{}, "lucompat: a subcommand is required: check, validate, graph, generate, capture (see lucompat --help)\n"},
      {{"check"}, "lucompat: FILE is required (see lucompat check --help)\n"},
      {{"check", "x.json", "--entry", "both"},
       "lucompat: --entry: both not in {editor,ids} (see lucompat check --help)\n"},
      {{"validate", "a.json", "b.json"},
       "lucompat: The following argument was not expected: b.json (see lucompat validate --help)\n"},
      {{"generate", "--depth", "deep"},
       "lucompat: --depth: Value deep not in range 0 to 1000000 (see lucompat generate --help)\n"},
      {{"graph", "x.json", "--colour"},
       "lucompat: The following argument was not expected: --colour (see lucompat graph --help)\n"},
  };
  for (const Case& c : cases) {
    Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

TEST(Usage, CheckHelpListsExitStatusesAndExamples) {
  Output run = Lucompat({"check", "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* line :
       {"  2  usage error, or the session file is refused (unreadable, invalid, too large)\n",
        "  4  the references are not balanced\n", "  3  the entry returned a failure or wrote no key\n",
        "  1  a key other than No_Err was written: the export is refused\n", "  0  No_Err: the export is allowed\n",
        "  lucompat check examples/need_save.json --handoff --trace\n",
        "  lucompat check examples/ --junit build/lucompat-junit.xml\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST(Usage, DumbTerminalGetsNoColour) {
  const std::string file = Source("examples/need_save.json");
  Output dumb = LucompatOnTerminal({"check", file}, {"TERM=dumb"});
  EXPECT_EQ(dumb.status, 1);
  EXPECT_EQ(dumb.out.find('\033'), std::string::npos) << dumb.out;
  Output coloured = LucompatOnTerminal({"check", file}, {"TERM=xterm"});
  EXPECT_NE(coloured.out.find("\033[1;31mExport refused\033[0m"), std::string::npos) << coloured.out;
}

}  // namespace
}  // namespace lucompat_tool_test
