// `lucompat check` on several files and folders: one line per file against
// its expectation, the closing count, the exit status, the JUnit report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

std::string SuiteLines(const std::string& dir) {
  return "PASS " + dir + "/a_passing.json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n" + "FAIL " +
         dir + "/b_failing.json: no verdict: the entry returned -2147467259 (E_FAIL) and wrote no key\n" + "FAIL " +
         dir +
         "/c_unexpected.json: unexpected: refused (ErrorMsg.NOTBSFObjFound): R (not the best-so-far minor version); "
         "expected key \"No_Err\", got status 1\n" +
         "FAIL " + dir + "/d_unloadable.json: not run: " + dir +
         "/d_unloadable.json:1:46: /objects: syntax error while parsing object key - unexpected ']'; expected string "
         "literal\n" +
         "PASS " + dir + "/nested/e_passing.json: allowed (No_Err)\n" + "2 passed, 3 failed\n";
}

// Every *.json below the folder, in the order of their paths, whatever the
// number of sessions run at once.
TEST(Suite, FolderOfPassingFailingUnexpectedAndUnloadableFiles) {
  const std::string dir = Source("tests/tool/suite");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    Output run = Lucompat({"check", dir, "-j", jobs});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, SuiteLines(dir));
    EXPECT_EQ(run.err, "") << "no progress when standard error is no terminal";
  }
}

TEST(Suite, PassesWhenEveryFileGivesWhatItExpects) {
  Output examples = Lucompat({"check", Source("examples")});
  EXPECT_EQ(examples.status, 0);
  EXPECT_NE(examples.out.find("\n15 passed, 0 failed\n"), std::string::npos) << examples.out;
  // Files and folders together; a file named twice runs twice.
  const std::string a = Source("tests/tool/suite/a_passing.json");
  Output files = Lucompat({"check", a, Source("tests/tool/suite/nested"), a});
  EXPECT_EQ(files.status, 0);
  EXPECT_EQ(files.out, "PASS " + a + ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\nPASS " +
                           Source("tests/tool/suite/nested") + "/e_passing.json: allowed (No_Err)\nPASS " + a +
                           ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n3 passed, 0 failed\n");
}

TEST(Suite, WhatIsNoSuite) {
  const std::string dir = Source("tests/tool/suite");
  const std::string empty = TestDir() + "empty";
  mkdir(empty.c_str(), 0700);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"check", dir, "--json"},
       "lucompat: --json, --html and --dot take a single session file (see lucompat check --help)\n"},
      {{"check", Source("tests/tool/suite/nested/e_passing.json"), "-", "-j", "1"},
       "lucompat: '-' (standard input) is a single session file (see lucompat check --help)\n"},
      {{"check", empty}, "lucompat: no *.json file in the folder " + empty + "\n"},
  };
  for (const Case& c : cases) {
    Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A file the suite cannot run is a failed case; the suite goes on.
TEST(Suite, MissingAndOversizedFilesFailAlone) {
  const std::string missing = TestDir() + "no-such-session.json";
  Output made = Lucompat({"generate", "--fanout", "2", "--depth", "30", "--share", "1"});
  const std::string big = TempFile("exponential.json", made.out);
  const std::string a = Source("tests/tool/suite/a_passing.json");
  Output run = Lucompat({"check", missing, big, a, "--max-components", "1000"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "FAIL " + missing + ": not run: " + missing + ": cannot be read: No such file or directory\n" +
                         "FAIL " + big + ": not run: " + big +
                         ": the check would collect 4294967293 components, more than --max-components 1000 allows\n" +
                         "PASS " + a +
                         ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n1 passed, 2 failed\n");
}

TEST(Suite, JUnitReportIsWrittenAndAnUnwritableOneIsAnError) {
  const std::string dir = Source("tests/tool/suite");
  const std::string junit = TempFile("junit.xml", "");
  Output run = Lucompat({"check", dir, "--junit", junit});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, SuiteLines(dir));
  std::string xml = ReadFile(junit);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"lucompat\" tests=\"5\" "
                      "failures=\"2\" errors=\"1\" time=\"",
                      0),
            0u)
      << xml;
  const std::string unwritable = TestDir() + "no-such-dir/junit.xml";
  Output refused = Lucompat({"check", dir, "--junit", unwritable});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, SuiteLines(dir));
  EXPECT_EQ(refused.err, "lucompat: cannot write " + unwritable + ": No such file or directory\n");
}

// Progress goes to standard error, and only while it is a terminal that can
// move its cursor; the terminal is left with nothing of it.
TEST(Suite, ProgressOnlyOnATerminal) {
  const std::string dir = Source("tests/tool/suite");
  Output lines = LucompatOnTerminal({"check", dir, "--color", "never"});
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, "") << "standard error is a file here";
  std::string crlf;
  for (char c : SuiteLines(dir)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(lines.out, crlf);

  Output progress = LucompatErrOnTerminal({"check", dir, "-j", "1"}, {"TERM=xterm"});
  EXPECT_EQ(progress.status, 1);
  EXPECT_EQ(progress.out, SuiteLines(dir));
  EXPECT_NE(progress.err.find("\r\033[Klucompat: checking: 0 of 5 done, 1 running"), std::string::npos) << progress.err;
  EXPECT_NE(progress.err.find("\r\033[Klucompat: checking: 4 of 5 done, 1 running"), std::string::npos);
  EXPECT_EQ(progress.err.substr(progress.err.size() - 4), "\r\033[K") << "the line is cleared at the end";

  Output one = LucompatErrOnTerminal({"check", Source("examples/need_save.json")}, {"TERM=xterm"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "\r\033[Klucompat: reading " + Source("examples/need_save.json") +
                         "\r\033[Klucompat: counting the components of 3 objects"
                         "\r\033[Klucompat: building the session of 3 objects\r\033[K"
                         "\r\033[Klucompat: checking 3 components\r\033[K");

  Output dumb = LucompatErrOnTerminal({"check", dir}, {"TERM=dumb"});
  EXPECT_EQ(dumb.err, "");
}

}  // namespace
}  // namespace lucompat_tool_test
