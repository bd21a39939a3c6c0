// Usage errors name what is wrong and where to read more; help says how to
// read the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// Every command-line mistake in the tool's words, never the argument
// library's, with the nearest option where one fits and the help to read.
TEST(Usage, ErrorsPointToTheRightHelp) {
  // Each row pairs one command line, without the program name, with the exact text expected on
  // standard error. Exit status 2 and an empty standard output hold for all rows, so they stand in
  // the loop and not in the table. An empty args list is a row too: it runs the tool with no
  // subcommand at all.
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"chek", "x.json"},
       "lucompat: unknown subcommand \"chek\" (did you mean check?); the subcommands are check, validate, graph, "
       "generate, capture\n"},
      {{}, "lucompat: a subcommand is required: check, validate, graph, generate, capture (see lucompat --help)\n"},
      {{"check"}, "lucompat: missing FILE (see lucompat check --help)\n"},
      {{"capture", "x.json"}, "lucompat: missing --output FILE (see lucompat capture --help)\n"},
      {{"check", "x.json", "--entry", "both"},
       "lucompat: --entry: give editor or ids, not \"both\" (see lucompat check --help)\n"},
      {{"check", "x.json", "--color", "nevr"},
       "lucompat: --color: give auto, always or never, not \"nevr\" (did you mean never?) (see lucompat check "
       "--help)\n"},
      {{"validate", "a.json", "b.json"},
       "lucompat: unexpected argument \"b.json\": validate takes one FILE (see lucompat validate --help)\n"},
      {{"generate", "--depth", "deep"},
       "lucompat: --depth: give a whole number from 0 to 1,000,000, not \"deep\" (see lucompat generate --help)\n"},
      {{"generate", "--share", "2"},
       "lucompat: --share: give a number from 0 to 1, not \"2\" (see lucompat generate --help)\n"},
      {{"check", "x.json", "--jobs", "0"},
       "lucompat: --jobs: give a whole number from 1 to 4,096, not \"0\" (see lucompat check --help)\n"},
      {{"check", "x.json", "--timeout", "-1"},
       "lucompat: --timeout: \"-1\" is no number of seconds from 0.001 to 1,000,000,000 (about 31 years) (see lucompat "
       "check --help)\n"},
      {{"check", "x.json", "--html"}, "lucompat: --html needs a value: --html FILE (see lucompat check --help)\n"},
      {{"check", "x.json", "--html", "a.html", "--html", "b.html"},
       "lucompat: --html is given more than once: give --html FILE once (see lucompat check --help)\n"},
      {{"check", "x.json", "-j"}, "lucompat: --jobs needs a value: --jobs N (see lucompat check --help)\n"},
      {{"check", "x.json", "--rep-only=maybe"},
       "lucompat: --rep-only: \"maybe\" is not a value it takes (see lucompat check --help)\n"},
      {{"generate", "extra"}, "lucompat: unexpected argument \"extra\" (see lucompat generate --help)\n"},
      {{"graph", "x.json", "--colour"}, "lucompat: unknown option \"--colour\" (see lucompat graph --help)\n"},
      {{"check", "x.json", "--wyh"},
       "lucompat: unknown option \"--wyh\" (did you mean --why?) (see lucompat check --help)\n"},
  };
  // Each row is a run of its own. The x.json, a.json and b.json of the rows are never written
  // here, so the expected message has to come from the arguments and not from a failed read of the
  // file.
  for (const Case& c : cases) {
    Output run = Lucompat(c.args);
    // The expected message is streamed here because a wrong status alone would not tell which row
    // failed.
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// Help names each option's value ("--html FILE"), never the argument
// library's types.
TEST(Usage, HelpNamesTheValues) {
  for (const char* command : {"check", "validate", "graph", "generate", "capture"}) {
    SCOPED_TRACE(command);
    const Output run = Lucompat({command, "--help"});
    EXPECT_EQ(run.status, 0);
    // The leading spaces matter: " INT" does not match inside " UINT", so both are listed, and a
    // type is caught where it follows an option name.
    for (const char* raw : {" TEXT", " UINT", " INT", " FLOAT", ":POSITIVE", " in [", ":{"})
      EXPECT_EQ(run.out.find(raw), std::string::npos) << raw << "\n" << run.out;
  }
  const Output check = Lucompat({"check", "--help"});
  // The blanks around each entry pin the whole value name: "  --html FILE " would not be found if
  // the help said "--html FILENAME".
  for (const char* named : {"  --html FILE ", "  -j,--jobs N ", "  -k EXPR ", "  --timeout SECONDS ", "  --color WHEN "})
    EXPECT_NE(check.out.find(named), std::string::npos) << named;
}

// Each line is searched for separately, so the help may reorder or add lines; what is fixed is the
// wording, the indentation and, through the closing newline, the end of each line.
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

// Both runs write to a pseudo-terminal, so TERM is all that differs between them. The second run
// is the control: without it the first check would also pass for a tool that never colours
// anything.
TEST(Usage, DumbTerminalGetsNoColour) {
  const std::string file = Source("examples/need_save.json");
  Output dumb = LucompatOnTerminal({"check", file}, {"TERM=dumb"});
  EXPECT_EQ(dumb.status, 1);
  // ESC (033) starts every ANSI colour sequence, so its absence rules them all out, whatever
  // colour they would set.
  EXPECT_EQ(dumb.out.find('\033'), std::string::npos) << dumb.out;
  Output coloured = LucompatOnTerminal({"check", file}, {"TERM=xterm"});
  // 1;31 is bold red and 0 resets it, so the match also requires that the colour ends right after
  // the phrase.
  EXPECT_NE(coloured.out.find("\033[1;31mExport refused\033[0m"), std::string::npos) << coloured.out;
}

}  // namespace
}  // namespace lucompat_tool_test
