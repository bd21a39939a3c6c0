// `lucompat check` on several files and folders: one line per file against
// its expectation, the closing count, the exit status, the JUnit report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// Opening the stream truncates an existing file, which is how a test rewrites a session in place.
// The path is used exactly as given, without the counter that TempFile puts before a name, so the
// expected texts can spell it out. The folder has to exist already: a failed open goes unreported
// here and shows up later as a missing file.
void WriteFileAt(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The failures of the suite folder, without "FAIL ".
std::vector<std::string> SuiteFailures(const std::string& dir) {
  // The order is that of the paths, and ExitFirstStopsAtTheFirstFailure relies on it by taking
  // element 0 as the first failure. The last entry names its file twice: once as the suite's own
  // prefix, once at the start of the loader's message, followed by line and column.
  return {dir +
              "/b_failing.json: no verdict: there is no current editor; the entry returned -2147467259 (E_FAIL) and "
              "wrote no key",
          dir +
              "/c_unexpected.json: unexpected: refused (ErrorMsg.NOTBSFObjFound): R (not the best-so-far minor "
              "version); expected key \"No_Err\"; got key \"ErrorMsg.NOTBSFObjFound\"",
          dir + "/d_unloadable.json: not run: " + dir +
              "/d_unloadable.json:1:46: /objects: syntax error while parsing object key - unexpected ']'; expected "
              "string literal"};
}

// Every file's line, the failures again, then the count.
std::string SuiteLines(const std::string& dir) {
  // Kept in a variable because each failure is printed twice: in its place among the files, and
  // again after "failed:", indented by two spaces.
  const std::vector<std::string> failures = SuiteFailures(dir);
  std::string out = "PASS " + dir + "/a_passing.json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n";
  for (const std::string& f : failures) out += "FAIL " + f + "\n";
  // The file in the subfolder comes after the four beside it because "nested" sorts after
  // "d_unloadable.json" when whole paths are compared.
  out += "PASS " + dir + "/nested/e_passing.json: allowed (No_Err)\nfailed:\n";
  for (const std::string& f : failures) out += "  FAIL " + f + "\n";
  return out + "2 passed, 3 failed\n";
}

// Every *.json below the folder, in the order of their paths, whatever the
// number of sessions run at once.
TEST(Suite, FolderOfPassingFailingUnexpectedAndUnloadableFiles) {
  const std::string dir = Source("tests/tool/suite");
  // With one job the files finish in the order they start. With three they may finish in another
  // order, so comparing both runs with the same string shows that printing follows the paths and
  // not the finishing times.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    Output run = Lucompat({"check", dir, "-j", jobs});
    // Status 1 means that the suite ran and something in it failed. Status 2 is kept for calls
    // that are refused and for a report that cannot be written, as the tests below expect.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, SuiteLines(dir));
    EXPECT_EQ(run.err, "") << "no progress when standard error is no terminal";
  }
}

TEST(Suite, PassesWhenEveryFileGivesWhatItExpects) {
  Output examples = Lucompat({"check", Source("examples")});
  EXPECT_EQ(examples.status, 0);
  // The line breaks on both sides pin the whole closing line: "115 passed" would not match, nor
  // would a count followed by warnings. The number is that of the sessions in the examples folder,
  // so adding or removing one means changing it here.
  EXPECT_NE(examples.out.find("\n15 passed, 0 failed\n"), std::string::npos) << examples.out;
  // Files and folders together; a file named twice runs twice.
  const std::string a = Source("tests/tool/suite/a_passing.json");
  // The arguments keep the order they were given in, and sorting applies inside a folder: the
  // file, the one session of `nested`, then the file again, which makes 3 passed.
  Output files = Lucompat({"check", a, Source("tests/tool/suite/nested"), a});
  EXPECT_EQ(files.status, 0);
  EXPECT_EQ(files.out, "PASS " + a + ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\nPASS " +
                           Source("tests/tool/suite/nested") + "/e_passing.json: allowed (No_Err)\nPASS " + a +
                           ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n3 passed, 0 failed\n");
}

// Builds operator chains such as "not not not a" for the nesting limit; zero times gives an empty
// string.
std::string Repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Each case must end with status 2, its exact message and nothing on standard output, so the call
// is refused before a line about any file is printed. The two nesting cases use 101 levels, the
// smallest number above the limit of 100.
TEST(Suite, WhatIsNoSuite) {
  const std::string dir = Source("tests/tool/suite");
  // TestDir() ends with a slash, so the name can be appended directly. The folder goes away with
  // the test's directory.
  const std::string empty = TestDir() + "empty";
  mkdir(empty.c_str(), 0700);
  struct Case {
    std::vector<std::string> args;
    // The whole of standard error, line break included, so a second message or a progress line
    // would fail the case.
    std::string err;
  } cases[] = {
      {{"check", dir, "--dot", "x.dot"}, "lucompat: --dot takes a single session file (see lucompat check --help)\n"},
      {{"check", dir, "-k", "nothing-like-it"}, "lucompat: no file of the suite matches -k \"nothing-like-it\"\n"},
      {{"check", dir, "-k", "zz", "-k", "yy or xx"},
       "lucompat: no file of the suite matches -k \"zz\" or -k \"yy or xx\"\n"},
      {{"check", dir, "-k", "passing and"},
       "lucompat: -k \"passing and\" ends after 'and' where a name should follow\n"},
      {{"check", dir, "-k", "(passing or nested"}, "lucompat: -k \"(passing or nested\" has a '(' without its ')'\n"},
      {{"check", dir, "-k", "passing nested"},
       "lucompat: -k \"passing nested\" has 'nested' where an operator should stand\n"},
      {{"check", dir, "-k", "or passing"}, "lucompat: -k \"or passing\" has 'or' where a name should stand\n"},
      {{"check", dir, "-k", std::string(101, '(') + "a" + std::string(101, ')')},
       "lucompat: -k \"" + std::string(101, '(') + "a" + std::string(101, ')') +
           "\" nests parentheses deeper than 100\n"},
      {{"check", dir, "-k", Repeated("not ", 101) + "a"},
       "lucompat: -k \"" + Repeated("not ", 101) + "a\" nests \"not\" deeper than 100\n"},
      {{"check", Source("tests/tool/suite/nested/e_passing.json"), "-", "-j", "1"},
       "lucompat: '-' (standard input) is a single session file (see lucompat check --help)\n"},
      {{"check", empty}, "lucompat: no *.json file in the folder " + empty + "\n"},
  };
  // A mismatch in the message prints the expected text, which tells the cases apart without a
  // trace for each.
  for (const Case& c : cases) {
    Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A file the suite cannot run is a failed case; the suite goes on.
TEST(Suite, MissingAndOversizedFilesFailAlone) {
  // Nothing creates this file. The name carries no counter, and the directory is new for the test,
  // so the path is certain not to exist.
  const std::string missing = TestDir() + "no-such-session.json";
  // The generated session is small on disk but expands hugely: the expected 4,294,967,293 is 2^32
  // - 3, which equals the 2^31 - 1 nodes of a binary tree with 30 levels below its root plus its
  // 2^31 - 2 edges. It also shows that the count does not wrap in 32 signed bits.
  Output made = Lucompat({"generate", "--fanout", "2", "--depth", "30", "--share", "1"});
  const std::string big = TempFile("exponential.json", made.out);
  const std::string a = Source("tests/tool/suite/a_passing.json");
  // The good file is named last on purpose: its PASS line proves that the two failures before it
  // did not end the run. The limit of 1000 is far below the big file's count and leaves room for
  // the small one.
  Output run = Lucompat({"check", missing, big, a, "--max-components", "1000"});
  EXPECT_EQ(run.status, 1);
  // Both failures carry "not run" and count as failed, so the total is 1 passed and 2 failed. The
  // limit is given as 1000 and printed with a thousands separator.
  EXPECT_EQ(run.out, "FAIL " + missing + ": not run: " + missing + ": cannot be read: No such file or directory\n" +
                         "FAIL " + big + ": not run: " + big +
                         ": the check would collect 4,294,967,293 components, more than --max-components 1,000 allows\n" +
                         "PASS " + a + ": refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n" +
                         "failed:\n  FAIL " + missing + ": not run: " + missing +
                         ": cannot be read: No such file or directory\n  FAIL " + big + ": not run: " + big +
                         ": the check would collect 4,294,967,293 components, more than --max-components 1,000 "
                         "allows\n1 passed, 2 failed\n");
}

TEST(Suite, JUnitReportIsWrittenAndAnUnwritableOneIsAnError) {
  const std::string dir = Source("tests/tool/suite");
  // The report file exists beforehand and is empty, so this run also covers writing over an
  // existing file.
  const std::string junit = TempFile("junit.xml", "");
  Output run = Lucompat({"check", dir, "--junit", junit});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, SuiteLines(dir));
  std::string xml = ReadFile(junit);
  // rfind with position 0 tests whether the text starts with this prefix. The prefix stops at the
  // opening quote of `time`, whose value differs from run to run. The 3 failures of the closing
  // count appear here as 2 failures and 1 error.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"lucompat\" tests=\"5\" "
                      "failures=\"2\" errors=\"1\" time=\"",
                      0),
            0u)
      << xml;
  // The parent folder is missing, so creating the file fails for every user, root included; a test
  // built on permissions would not fail for root.
  const std::string unwritable = TestDir() + "no-such-dir/junit.xml";
  Output refused = Lucompat({"check", dir, "--junit", unwritable});
  // The failed report outranks the failed sessions: the same suite gives 1 above and 2 here. The
  // lines on standard output are still complete.
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, SuiteLines(dir));
  EXPECT_EQ(refused.err, "lucompat: cannot write " + unwritable + ": No such file or directory\n");
  // The note about the written report goes to standard error, which keeps standard output
  // identical to that of a run without --junit.
  EXPECT_EQ(run.err, "lucompat: wrote " + junit + "\n");
}

// Progress goes to standard error, and only while it is a terminal that can
// move its cursor; the terminal is left with nothing of it.
TEST(Suite, ProgressOnlyOnATerminal) {
  const std::string dir = Source("tests/tool/suite");
  // Standard output is the terminal in this run. Colour is switched off so that the text can be
  // compared byte for byte.
  Output lines = LucompatOnTerminal({"check", dir, "--color", "never"});
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, "") << "standard error is a file here";
  std::string crlf;
  // A terminal turns each "\n" written to it into "\r\n", so the expected text gets the same
  // treatment: "a\nb\n" becomes "a\r\nb\r\n".
  for (char c : SuiteLines(dir)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(lines.out, crlf);

  // One job makes the progress predictable: while work is left, exactly one file is running, so
  // both "0 of 5 done, 1 running" and "4 of 5 done, 1 running" must appear. Other states may be
  // drawn in between, hence the search for parts instead of a full comparison.
  Output progress = LucompatErrOnTerminal({"check", dir, "-j", "1"}, {"TERM=xterm"});
  EXPECT_EQ(progress.status, 1);
  EXPECT_EQ(progress.out, SuiteLines(dir));
  // "\r" moves to the start of the line and "\033[K" erases to its end, so each state replaces the
  // one before it on the same line.
  EXPECT_NE(progress.err.find("\r\033[Klucompat: checking: 0 of 5 done, 1 running"), std::string::npos) << progress.err;
  EXPECT_NE(progress.err.find("\r\033[Klucompat: checking: 4 of 5 done, 1 running"), std::string::npos);
  // The clearing sequence is four bytes long: carriage return, escape, '[' and 'K'.
  EXPECT_EQ(progress.err.substr(progress.err.size() - 4), "\r\033[K") << "the line is cleared at the end";

  // A single session reports its own phases instead of a file count. Its status is that of the
  // verdict: this file passes as part of the examples folder above, where its refusal is what it
  // expects, yet checked alone the refusal gives 1.
  Output one = LucompatErrOnTerminal({"check", Source("examples/need_save.json")}, {"TERM=xterm"});
  EXPECT_EQ(one.status, 1);
  // Compared in full, so the phases, their order and the clearing after the counting and the
  // checking are all fixed. A new phase has to be added here.
  EXPECT_EQ(one.err, "\r\033[Klucompat: reading " + Source("examples/need_save.json") +
                         "\r\033[Klucompat: counting the components of 3 objects\r\033[K"
                         "\r\033[Klucompat: checking 3 components\r\033[K");

  // The terminal is the same as before and TERM alone differs, so this isolates the test for a
  // terminal that can move its cursor.
  Output dumb = LucompatErrOnTerminal({"check", dir}, {"TERM=dumb"});
  EXPECT_EQ(dumb.err, "");
}

// A warning about a file reaches its line, the count and the JUnit report;
// -k runs the files whose path matches, -q prints the failures only,
// --durations lists the slowest.
TEST(Suite, WarningsPatternQuietAndDurations) {
  // No slash at the end, because `dir + ".xml"` below has to name a report beside the folder and
  // not inside it.
  const std::string dir = TestDir() + "warned";
  mkdir(dir.c_str(), 0700);
  const std::string typo = dir + "/typo.json", saved = dir + "/saved.json";
  // The misspelt type is intended: the session still loads, gives the key it expects and so passes
  // with a warning. The warning's position 2:52 is the opening quote of that type on the second
  // line, and it counts the four spaces of indentation, so reindenting this raw string changes the
  // expected text.
  WriteFileAt(typo, R"({"format": "lucompat-session/1", "expect": {"key": "ErrorMsg.NOTBSFObjFound"},
    "objects": {"R": {"kind": "reference", "type": "PLMCoreRefrence"}}, "editor": {"roots": ["R"]}})");
  // This object is not modified, so the check allows it while the file expects a refusal. That
  // makes it the suite's one failure.
  WriteFileAt(saved, R"({"format": "lucompat-session/1", "expect": {"key": "ErrorMsg.NeedSave"},
    "objects": {"R": {"kind": "reference"}}, "editor": {"roots": ["R"]}})");
  // The path is a parameter because the same message is expected with the absolute path first and
  // with "warned/typo.json" in the -k cases.
  const auto warning_of = [](const std::string& typo_path) {
    return typo_path +
           ":2:52: object \"R\": type \"PLMCoreRefrence\" is neither declared under types nor built in (did you "
           "mean \"PLMCoreReference\"?)";
  };
  const auto saved_line_of = [](const std::string& saved_path) {
    return saved_path + ": unexpected: allowed (No_Err); expected key \"ErrorMsg.NeedSave\"; got key \"No_Err\"";
  };
  const std::string warning = warning_of(typo), saved_line = saved_line_of(saved);
  const std::string junit = dir + ".xml";
  Output run = Lucompat({"check", dir, "-j", "1", "--junit", junit});
  EXPECT_EQ(run.status, 1);
  // saved.json comes before typo.json in path order. The warning is indented under its file's line
  // and is not repeated after "failed:"; the closing count gains a third part for it.
  EXPECT_EQ(run.out, "FAIL " + saved_line + "\nPASS " + typo + ": refused (ErrorMsg.NOTBSFObjFound)\n  warning: " +
                         warning + "\nfailed:\n  FAIL " + saved_line + "\n1 passed, 1 failed, 1 warning\n");
  const std::string xml = ReadFile(junit);
  // The quotes of the message must arrive escaped as &quot; in the XML text.
  EXPECT_NE(xml.find("<system-err>warning: " + typo + ":2:52: object &quot;R&quot;: type &quot;PLMCoreRefrence&quot;"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<system-out>PASS " + typo + ": refused (ErrorMsg.NOTBSFObjFound)\n"), std::string::npos) << xml;

  // -k: a part of the path, a glob, an expression; several -k: any matches.
  // The files left out are counted. The folder is named from the test's
  // folder, so that no pattern matches where the test's folder lies.
  const std::string typo_lines =
      "PASS warned/typo.json: refused (ErrorMsg.NOTBSFObjFound)\n  warning: " + warning_of("warned/typo.json") + "\n";
  const std::string relative_saved_line = saved_line_of("warned/saved.json");
  // The list after "failed:" is expected when more than one file ran. With a single selected file,
  // as in the last selection below, the failure would directly repeat the line above it, so the
  // expected output has no list.
  const std::string both_lines =
      "FAIL " + relative_saved_line + "\n" + typo_lines + "failed:\n  FAIL " + relative_saved_line + "\n";
  // Each string in `ks` becomes a -k of its own. The last case shows how they combine: no path
  // holds both "typo" and "saved", so the first pattern selects nothing, "sa?ed" selects
  // saved.json, and typo.json is the 1 deselected. Its warning is not counted because the file did
  // not run.
  struct Selection {
    std::vector<std::string> ks;
    std::string out;
    int status;
  } selections[] = {
      {{"typo"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"ty*.json"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"warned/t?po"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"warned and not saved"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"not (saved or nothing)"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"typo", "saved"}, both_lines + "1 passed, 1 failed, 1 warning\n", 1},
      {{"typo", "nothing"}, typo_lines + "1 passed, 0 failed, 1 deselected, 1 warning\n", 0},
      {{"typo or saved"}, both_lines + "1 passed, 1 failed, 1 warning\n", 1},
      {{"typo and saved", "sa?ed"}, "FAIL " + relative_saved_line + "\n0 passed, 1 failed, 1 deselected\n", 1},
  };
  for (const Selection& k : selections) {
    std::vector<std::string> args = {"check", "warned", "-j", "1"};
    // A -k goes before every pattern; one -k followed by two words would make the second a path to
    // check.
    for (const std::string& pattern : k.ks) args.insert(args.end(), {"-k", pattern});
    SCOPED_TRACE(k.ks.front());
    // Run from the parent folder, so the paths that the patterns see begin with "warned/" and hold
    // nothing of the random directory name.
    Output only = LucompatIn(TestDir(), args);
    EXPECT_EQ(only.status, k.status);
    EXPECT_EQ(only.out, k.out);
  }
  Output quiet = Lucompat({"check", dir, "-q"});
  EXPECT_EQ(quiet.status, 1);
  // Quiet drops the PASS line, the warning's text and the repeated list, while the closing count
  // still reports all three numbers.
  EXPECT_EQ(quiet.out, "FAIL " + saved_line + "\n1 passed, 1 failed, 1 warning\n");

  // Five are asked for and two exist, so the heading must say 2.
  Output durations = Lucompat({"check", dir, "-q", "--durations", "5"});
  // Cuts off what comes before the heading. If the heading is absent, substr throws and the test
  // fails there.
  const std::string listed = durations.out.substr(durations.out.find("slowest 2 files:\n"));
  // The four line breaks are the heading, one line for each of the two files and one closing line.
  // The times vary, so the checks below match from the unit "s" onwards.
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
  // The uneven spacing, the tab and the space before the comma are deliberate: a tool that parsed
  // the file and wrote it out again would normalise them, and the byte comparison below would
  // notice.
  const std::string with =
      "{\n  \"format\" : \"lucompat-session/1\",\n  \"objects\": {\"R\": {\"kind\": \"reference\", "
      "\"bsf\": false, \"children\": [\"I\"]}, \"I\": {\"kind\": \"instance\", \"of\": \"R\"}},\n"
      "\t\"expect\":{ \"status\" :0,\"unchecked\" : [ \"I\" ] } ,\n  \"editor\": {\"roots\": [\"R\"]}\n}\n";
  // This session has no "expect" and a null editor, so the update has to insert the member, and
  // the outcome is a null key with status 3.
  const std::string without = "{\"format\":\"lucompat-session/1\",\"editor\":null}";
  // The ']' is the 46th character, which is where 1:46 in the expected error comes from.
  const std::string unloadable = "{\"format\": \"lucompat-session/1\", \"objects\": {]}";
  WriteFileAt(dir + "/with.json", with);
  WriteFileAt(dir + "/without.json", without);
  WriteFileAt(dir + "/unloadable.json", unloadable);
  Output run = Lucompat({"check", dir, "--update-expect"});
  // The unloadable file has no outcome to write, so it stays a failure and keeps the status at 1
  // even though the two others were updated.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "lucompat: updated the expectation of 2 files\n");
  std::string updated = with;
  // An exact copy of the value inside `with`; the two must change together, since replace throws
  // when find does not locate it.
  const std::string old_expect = "{ \"status\" :0,\"unchecked\" : [ \"I\" ] }";
  // The key is added, the status goes from 0 to 1, and the accepted list keeps even its inner
  // spaces, `[ "I" ]`, while the rest of the value is rewritten.
  updated.replace(updated.find(old_expect), old_expect.size(),
                  "{\"key\": \"ErrorMsg.NOTBSFObjFound\", \"status\": 1, \"unchecked\": [ \"I\" ]}");
  EXPECT_EQ(ReadFile(dir + "/with.json"), updated);
  EXPECT_EQ(ReadFile(dir + "/without.json"),
            "{\"format\":\"lucompat-session/1\", \"expect\": {\"key\": null, \"status\": 3},\"editor\":null}");
  EXPECT_EQ(ReadFile(dir + "/unloadable.json"), unloadable);

  // Both updated files now pass against what was written, which also shows that the rewritten text
  // loads again.
  Output again = Lucompat({"check", dir, "--update-expect", "-q"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "lucompat: updated the expectation of 0 files\n");
  EXPECT_EQ(again.out, "FAIL " + dir + "/unloadable.json: not run: " + dir +
                           "/unloadable.json:1:46: /objects: syntax error while parsing object key - unexpected ']'; "
                           "expected string literal\n2 passed, 1 failed\n");
}

// --json on a suite: one report a line for each file in the order of the
// paths (a file that did not run: its format, file, status 2 and why), then
// the summary; nothing else on standard output.
TEST(Suite, JsonLinesOnePerFileThenTheSummary) {
  // Started in the source folder with a relative path, so the "file" members are the same wherever
  // the tree lies.
  const Output run = LucompatIn(Source(""), {"check", "tests/tool/suite", "--json", "-j", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  std::vector<nlohmann::json> lines;
  std::istringstream in(run.out);
  // parse throws on a line that is not JSON, so any stray text on standard output fails the test
  // here.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  // Five files and the summary. This has to be an ASSERT because fixed indices up to 5 are used
  // below.
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // Holds the four files that ran; a null `key` stands for a JSON null. The unloadable file, at
  // index 3 of the output, has another shape and is compared separately.
  const struct {
    const char* file;
    int status;
    const char* key;
  } reports[] = {{"tests/tool/suite/a_passing.json", 1, "ErrorMsg.NeedSave"},
                 {"tests/tool/suite/b_failing.json", 3, nullptr},
                 {"tests/tool/suite/c_unexpected.json", 1, "ErrorMsg.NOTBSFObjFound"},
                 {"tests/tool/suite/nested/e_passing.json", 0, "No_Err"}};
  for (std::size_t i : {0u, 1u, 2u, 4u}) {
    const auto& want = reports[i < 3 ? i : 3];
    SCOPED_TRACE(want.file);
    EXPECT_EQ(lines[i]["format"], "lucompat-report/1");
    EXPECT_EQ(lines[i]["file"], want.file);
    EXPECT_EQ(lines[i]["status"], want.status);
    EXPECT_EQ(lines[i]["key"], want.key ? nlohmann::json(want.key) : nlohmann::json());
    EXPECT_EQ(lines[i]["warnings"], nlohmann::json::array());
    EXPECT_FALSE(lines[i].contains("trace")) << "the trace only with --trace";
  }
  // Compared as a whole object, so a report for a file that did not run may carry no key, warnings
  // or other member.
  EXPECT_EQ(lines[3], (nlohmann::json{{"format", "lucompat-report/1"},
                                      {"file", "tests/tool/suite/d_unloadable.json"},
                                      {"status", 2},
                                      {"error",
                                       "tests/tool/suite/d_unloadable.json:1:46: /objects: syntax error while parsing "
                                       "object key - unexpected ']'; expected string literal"}}));
  ASSERT_TRUE(lines[5]["summary"]["seconds"].is_number());
  EXPECT_GE(lines[5]["summary"]["seconds"], 0);
  // The time cannot be predicted, so it is checked for type and sign and then removed before the
  // exact comparison. The unloadable file counts under "failed" there: "not_run" is for files that
  // were never started.
  lines[5]["summary"].erase("seconds");
  EXPECT_EQ(lines[5], (nlohmann::json{{"format", "lucompat-report/1"},
                                      {"summary", {{"passed", 2}, {"failed", 3}, {"deselected", 0}, {"not_run", 0}}}}));
  // With --trace each report holds it; -k counts what it leaves out; -x the
  // files it did not start.
  const Output traced =
      LucompatIn(Source(""), {"check", "tests/tool/suite", "--json", "--trace", "-k", "passing", "-j", "1", "-x"});
  EXPECT_EQ(traced.status, 0);
  std::istringstream traced_in(traced.out);
  std::vector<nlohmann::json> traced_lines;
  for (std::string line; std::getline(traced_in, line);) traced_lines.push_back(nlohmann::json::parse(line));
  // "passing" matches a_passing.json and nested/e_passing.json, which gives two reports and the
  // summary; the other three files are deselected. With no failure among them, -x has no effect.
  ASSERT_EQ(traced_lines.size(), 3u) << traced.out;
  EXPECT_FALSE(traced_lines[0]["trace"].empty());
  traced_lines[2]["summary"].erase("seconds");
  EXPECT_EQ(traced_lines[2]["summary"], (nlohmann::json{{"passed", 2}, {"failed", 0}, {"deselected", 3}, {"not_run", 0}}));
  const Output stopped = LucompatIn(Source(""), {"check", "tests/tool/suite", "--json", "-j", "1", "-x"});
  EXPECT_EQ(stopped.status, 1);
  // Finds the last line. The search starts at size - 2 to skip the final line break: for "a\nb\n"
  // it starts at 2, finds the break at 1, and the text from 2 on is "b\n".
  const std::string last = stopped.out.substr(stopped.out.rfind('\n', stopped.out.size() - 2) + 1);
  nlohmann::json summary = nlohmann::json::parse(last)["summary"];
  summary.erase("seconds");
  // The first file passes and the second fails, which leaves three of the five never started.
  EXPECT_EQ(summary, (nlohmann::json{{"passed", 1}, {"failed", 1}, {"deselected", 0}, {"not_run", 3}}));
}

// -x stops at the first failure: nothing starts after it, and the files left
// are counted as not run; a path that fails without running stops it too.
TEST(Suite, ExitFirstStopsAtTheFirstFailure) {
  const std::string dir = Source("tests/tool/suite");
  const std::vector<std::string> failures = SuiteFailures(dir);
  const std::string a_line = "PASS " + dir + "/a_passing.json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n";
  // One job is needed for an exact result: with more, later files could already be running when
  // b_failing.json fails, and the count of files not run would vary.
  for (const char* flag : {"-x", "--exitfirst"}) {
    const Output run = Lucompat({"check", dir, "-j", "1", flag});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, a_line + "FAIL " + failures[0] + "\nfailed:\n  FAIL " + failures[0] +
                           "\n1 passed, 1 failed, 3 not run\n");
  }
  // A character device is refused without being read. It is named first, so the good file after it
  // must stay unstarted.
  const Output fifo = Lucompat({"check", "/dev/null", dir + "/a_passing.json", "-x"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.out,
            "FAIL /dev/null: not run: /dev/null: is a character device, not a regular file\n0 passed, 1 failed, 1 not "
            "run\n");
  // Without a failure -x changes nothing.
  const Output passing = Lucompat({"check", dir + "/a_passing.json", dir + "/nested", "-x"});
  EXPECT_EQ(passing.status, 0);
  EXPECT_EQ(passing.out, a_line + "PASS " + dir + "/nested/e_passing.json: allowed (No_Err)\n2 passed, 0 failed\n");
}

// --last-failed runs the files that failed in the suite's last run, until
// they pass; with nothing recorded every file runs. The state is kept in the
// cache folder, by default .lucompat-cache in the current folder.
TEST(Suite, LastFailedRunsWhatFailedLastTime) {
  const std::string dir = TestDir() + "lf";
  mkdir(dir.c_str(), 0700);
  // The two sessions hold the same objects and are refused alike. They differ in the expected key
  // alone, so writing `passing` over a failing file is enough to mend it.
  const std::string passing = R"({"format": "lucompat-session/1", "expect": {"key": "ErrorMsg.NeedSave"},
    "objects": {"R": {"kind": "reference", "status": "modified"}}, "editor": {"roots": ["R"]}})";
  const std::string failing = R"({"format": "lucompat-session/1", "expect": {"key": "No_Err"},
    "objects": {"R": {"kind": "reference", "status": "modified"}}, "editor": {"roots": ["R"]}})";
  WriteFileAt(dir + "/a.json", passing);
  WriteFileAt(dir + "/b.json", failing);
  WriteFileAt(dir + "/c.json", failing);
  // The same folder that the runner sets through LUCOMPAT_CACHE_DIR when a test names none. The
  // messages below contain this path, so the two have to agree.
  const std::string cache = TestDir() + "cache";
  const std::string pass_a = "PASS " + dir + "/a.json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n";
  // Returned without "FAIL " because the text is used with two different indentations, once as a
  // file's line and once in the closing list.
  auto fail = [&](const char* name) {
    return dir + "/" + name +
           ".json: unexpected: refused (ErrorMsg.NeedSave): R (unsaved, status modified); expected key \"No_Err\"; "
           "got key \"ErrorMsg.NeedSave\"";
  };
  auto pass = [&](const char* name) {
    return "PASS " + dir + "/" + name + ".json: refused (ErrorMsg.NeedSave): R (unsaved, status modified)\n";
  };
  // The steps depend on their order, since each reads the record left by the one before. The first
  // finds none and records b and c; the second runs those two; the third mends c and runs it
  // alone, which removes c and keeps b; the fourth is left with b.
  struct Step {
    std::vector<std::string> args;
    std::string rewrite;  // c.json is rewritten to pass before the step when set
    int status;
    std::string out;
    std::string err;
  } steps[] = {
      {{"--last-failed"},
       "",
       1,
       pass_a + "FAIL " + fail("b") + "\nFAIL " + fail("c") + "\nfailed:\n  FAIL " + fail("b") + "\n  FAIL " + fail("c") +
           "\n1 passed, 2 failed\n",
       "lucompat: --last-failed: no failure of this suite recorded in " + cache + ", so every file runs\n"},
      {{"--last-failed"},
       "",
       1,
       "FAIL " + fail("b") + "\nFAIL " + fail("c") + "\nfailed:\n  FAIL " + fail("b") + "\n  FAIL " + fail("c") +
           "\n0 passed, 2 failed, 1 deselected\n",
       "lucompat: --last-failed: running the 2 files that failed last time\n"},
      // A run of part of the suite keeps what the others gave.
      {{"-k", "c.json"}, passing, 0, pass("c") + "1 passed, 0 failed, 2 deselected\n", ""},
      {{"--last-failed"},
       "",
       1,
       "FAIL " + fail("b") + "\n0 passed, 1 failed, 2 deselected\n",
       "lucompat: --last-failed: running the 1 file that failed last time\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.out);
    // The rewritten file stays in place for all later runs, so from the third step on b.json is
    // the one failure of the folder.
    if (!step.rewrite.empty()) WriteFileAt(dir + "/c.json", step.rewrite);
    std::vector<std::string> args = {"check", dir, "-j", "1"};
    args.insert(args.end(), step.args.begin(), step.args.end());
    const Output run = Lucompat(args);
    EXPECT_EQ(run.status, step.status);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
  }
  // Another suite, another record: the folder with a file more.
  const Output other = Lucompat({"check", dir, dir + "/a.json", "--last-failed", "-q"});
  EXPECT_EQ(other.err, "lucompat: --last-failed: no failure of this suite recorded in " + cache + ", so every file runs\n");
  // By default in the current folder, with a .gitignore that keeps it out of
  // a checkout; a folder that cannot be written is a warning, not a failure.
  const Output here = LucompatIn(dir, {"check", ".", "-q"}, {"LUCOMPAT_CACHE_DIR="});
  EXPECT_EQ(here.status, 1);
  EXPECT_EQ(ReadFile(dir + "/.lucompat-cache/.gitignore"), "*\n");
  const Output again = LucompatIn(dir, {"check", ".", "--last-failed", "-q"}, {"LUCOMPAT_CACHE_DIR="});
  EXPECT_EQ(again.err, "lucompat: --last-failed: running the 1 file that failed last time\n");
  // A folder cannot be made below a device, whoever runs the test, so the failure does not depend
  // on permissions. The session itself passes, and the status must stay 0 despite the warning.
  const Output unwritable = Lucompat({"check", dir + "/a.json", "-q"}, {"LUCOMPAT_CACHE_DIR=/dev/null/cache"});
  EXPECT_EQ(unwritable.status, 0);
  EXPECT_EQ(unwritable.err,
            "lucompat: warning: this run's failures are not kept for --last-failed: cannot make the folder "
            "/dev/null/cache: Not a directory\n");
}

}  // namespace
}  // namespace lucompat_tool_test
