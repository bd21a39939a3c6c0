// `lucompat check` on several files and folders: one line per file against
// its expectation, the closing count, the exit status, the JUnit report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

void WriteFileAt(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The failures of the suite folder, without "FAIL ".
std::vector<std::string> SuiteFailures(const std::string& dir) {
  return {dir + "/b_failing.json: no verdict: the entry returned -2147467259 (E_FAIL) and wrote no key",
          dir +
              "/c_unexpected.json: unexpected: refused (ErrorMsg.NOTBSFObjFound): R (not the best-so-far minor "
              "version); expected key \"No_Err\", got status 1",
          dir + "/d_unloadable.json: not run: " + dir +
              "/d_unloadable.json:1:46: /objects: syntax error while parsing object key - unexpected ']'; expected "
              "string literal"};
}

// Every file's line, the failures again, then the count.
std::string SuiteLines(const std::string& dir) {
  const std::vector<std::string> failures = SuiteFailures(dir);
  std::string out = "PASS " + dir + "/a_passing.json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n";
  for (const std::string& f : failures) out += "FAIL " + f + "\n";
  out += "PASS " + dir + "/nested/e_passing.json: allowed (No_Err)\nfailed:\n";
  for (const std::string& f : failures) out += "  FAIL " + f + "\n";
  return out + "2 passed, 3 failed\n";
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
      {{"check", dir, "--json"}, "lucompat: --json and --dot take a single session file (see lucompat check --help)\n"},
      {{"check", dir, "-k", "nothing-like-it"}, "lucompat: no file of the suite matches -k nothing-like-it\n"},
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
                         "PASS " + a + ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n" +
                         "failed:\n  FAIL " + missing + ": not run: " + missing +
                         ": cannot be read: No such file or directory\n  FAIL " + big + ": not run: " + big +
                         ": the check would collect 4294967293 components, more than --max-components 1000 "
                         "allows\n1 passed, 2 failed\n");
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

// A warning about a file reaches its line, the count and the JUnit report;
// -k runs the files whose path matches, -q prints the failures only,
// --durations lists the slowest.
TEST(Suite, WarningsPatternQuietAndDurations) {
  const std::string dir = TestDir() + "warned";
  mkdir(dir.c_str(), 0700);
  const std::string typo = dir + "/typo.json", saved = dir + "/saved.json";
  WriteFileAt(typo, R"({"format": "lucompat-session/1", "expect": {"key": "ErrorMsg.NOTBSFObjFound"},
    "objects": {"R": {"kind": "reference", "type": "PLMCoreRefrence"}}, "editor": {"roots": ["R"]}})");
  WriteFileAt(saved, R"({"format": "lucompat-session/1", "expect": {"key": "ErrorMsg.NeedSave"},
    "objects": {"R": {"kind": "reference"}}, "editor": {"roots": ["R"]}})");
  const std::string warning =
      "object \"R\": type \"PLMCoreRefrence\" is neither declared under types nor built in (did you mean "
      "\"PLMCoreReference\"?)";
  const std::string saved_line =
      saved + ": unexpected: allowed (No_Err); expected key \"ErrorMsg.NeedSave\", got status 0";
  const std::string junit = dir + ".xml";
  Output run = Lucompat({"check", dir, "-j", "1", "--junit", junit});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "FAIL " + saved_line + "\nPASS " + typo + ": refused (ErrorMsg.NOTBSFObjFound)\n  warning: " +
                         warning + "\nfailed:\n  FAIL " + saved_line + "\n1 passed, 1 failed, 1 warning\n");
  const std::string xml = ReadFile(junit);
  EXPECT_NE(xml.find("<system-err>warning: object &quot;R&quot;: type &quot;PLMCoreRefrence&quot; is neither"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<system-out>PASS " + typo + ": refused (ErrorMsg.NOTBSFObjFound)\n"), std::string::npos) << xml;

  for (const char* pattern : {"typo", "ty*.json", "warned/t?po"}) {
    SCOPED_TRACE(pattern);
    Output only = Lucompat({"check", dir, "-k", pattern});
    EXPECT_EQ(only.status, 0);
    EXPECT_EQ(only.out, "PASS " + typo + ": refused (ErrorMsg.NOTBSFObjFound)\n  warning: " + warning +
                            "\n1 passed, 0 failed, 1 warning\n");
  }
  Output quiet = Lucompat({"check", dir, "-q"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "FAIL " + saved_line + "\n1 passed, 1 failed, 1 warning\n");

  Output durations = Lucompat({"check", dir, "-q", "--durations", "5"});
  const std::string listed = durations.out.substr(durations.out.find("slowest 2 files:\n"));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 4) << durations.out;
  EXPECT_NE(listed.find("s  " + typo + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("s  " + saved + "\n"), std::string::npos) << listed;
}

// --update-expect writes each file's outcome into its "expect", keeps the
// objects it accepts as never checked, and changes no other byte; a second
// run changes nothing.
TEST(Suite, UpdateExpectChangesOnlyTheExpectation) {
  const std::string dir = TestDir() + "update";
  mkdir(dir.c_str(), 0700);
  const std::string with =
      "{\n  \"format\" : \"lucompat-session/1\",\n  \"objects\": {\"R\": {\"kind\": \"reference\", "
      "\"bsf\": false, \"children\": [\"I\"]}, \"I\": {\"kind\": \"instance\", \"of\": \"R\"}},\n"
      "\t\"expect\":{ \"status\" :0,\"unchecked\" : [ \"I\" ] } ,\n  \"editor\": {\"roots\": [\"R\"]}\n}\n";
  const std::string without = "{\"format\":\"lucompat-session/1\",\"editor\":null}";
  const std::string unloadable = "{\"format\": \"lucompat-session/1\", \"objects\": {]}";
  WriteFileAt(dir + "/with.json", with);
  WriteFileAt(dir + "/without.json", without);
  WriteFileAt(dir + "/unloadable.json", unloadable);
  Output run = Lucompat({"check", dir, "--update-expect"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "lucompat: updated the expectation of 2 files\n");
  std::string updated = with;
  const std::string old_expect = "{ \"status\" :0,\"unchecked\" : [ \"I\" ] }";
  updated.replace(updated.find(old_expect), old_expect.size(),
                  "{\"key\": \"ErrorMsg.NOTBSFObjFound\", \"status\": 1, \"unchecked\": [ \"I\" ]}");
  EXPECT_EQ(ReadFile(dir + "/with.json"), updated);
  EXPECT_EQ(ReadFile(dir + "/without.json"),
            "{\"format\":\"lucompat-session/1\", \"expect\": {\"key\": null, \"status\": 3},\"editor\":null}");
  EXPECT_EQ(ReadFile(dir + "/unloadable.json"), unloadable);

  Output again = Lucompat({"check", dir, "--update-expect", "-q"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "lucompat: updated the expectation of 0 files\n");
  EXPECT_EQ(again.out, "FAIL " + dir + "/unloadable.json: not run: " + dir +
                           "/unloadable.json:1:46: /objects: syntax error while parsing object key - unexpected ']'; "
                           "expected string literal\n2 passed, 1 failed\n");
}

}  // namespace
}  // namespace lucompat_tool_test
