// `lucompat check`: the JSON report in full, the summary, the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "check_run.h"
#include "json_writer.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// The reports of a few examples, compared byte for byte with the pointers
// printed in trace lines numbered.
TEST(CheckReport, JsonReportsOfExamples) {
  // args[0] has to be the session file, since the loop puts it right after "check" and appends the
  // rest as options. The one status holds for both runs of a case, with and without --trace.
  struct Case {
    std::vector<std::string> args;
    const char* expected;
    int status;
  } cases[] = {
      {{"examples/need_save.json", "--handoff"}, "need_save.handoff.json", 1},
      {{"examples/dws.json", "--handoff"}, "dws.handoff.json", 1},
      {{"examples/ids_documents.json", "--handoff"}, "ids_documents.handoff.json", 0},
      {{"examples/no_editor.json"}, "no_editor.json", 3},
      {{"examples/only_rep.json"}, "only_rep.json", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Run from the checkout, so that "file" is the same wherever it lies.
    std::vector<std::string> args = {"check", c.args[0], "--json", "--trace"};
    // The case's own options go in last, so the list is check, file, --json, --trace, then the
    // rest. That keeps --trace at index 3, where the erase below removes it whatever a case adds.
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    Output run = LucompatIn(Source(""), args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    // Addresses differ from run to run, so the raw output could not be compared with a stored
    // file. Numbering them keeps the layout, the key order and the rest of the text under a byte
    // for byte comparison.
    EXPECT_EQ(NumberPointers(run.out), ReadFile(Source(std::string("tests/tool/expected/") + c.expected)));
    // Without --trace the report is the same but for the trace.
    args.erase(args.begin() + 3);
    Output untraced = LucompatIn(Source(""), args);
    EXPECT_EQ(untraced.status, c.status);
    // The untraced run is held against the first run and not against the stored file: once the
    // trace is erased no numbering is needed. Parsed values are compared, so this half of the test
    // says nothing about key order or spacing.
    nlohmann::json expected = nlohmann::json::parse(run.out);
    expected.erase("trace");
    EXPECT_EQ(nlohmann::json::parse(untraced.out), expected);
    EXPECT_EQ(untraced.out.find("\"trace\""), std::string::npos);
  }
}

// The report says what it is, which file it is of, the status the check
// exits with, the --strict outcome and the warnings, each at its place.
TEST(CheckReport, JsonDescribesItself) {
  const std::string typo =
      "{\"format\": \"lucompat-session/1\",\n  \"objects\": {\"R\": {\"kind\": \"reference\", \"type\": "
      "\"PLMCoreRefrence\"}},\n  \"editor\": {\"roots\": [\"R\"]}}";
  // Lists of two that start with a string become the members of a JSON object. Both positions
  // count from 1: on the session's second line the text up to "type": and its space takes 49
  // columns, so column 50 is the opening quote of the misspelt value.
  const nlohmann::json typo_warning = {
      {"text",
       "object \"R\": type \"PLMCoreRefrence\" is neither declared under types nor built in (did you mean "
       "\"PLMCoreReference\"?)"},
      {"line", 2},
      {"column", 50}};
  // The example without the objects its expectation accepts as never checked.
  std::string unaccepting = ReadFile(Source("examples/exportable.json"));
  const std::string accepted = ", \"unchecked\": [\"AxisPub\"]";
  // Erasing at npos would throw std::out_of_range, so the test stops here with a plain failure if
  // the example no longer spells the list exactly this way.
  ASSERT_NE(unaccepting.find(accepted), std::string::npos);
  unaccepting.erase(unaccepting.find(accepted), accepted.size());
  // An empty input means that args names a file of the checkout. Otherwise the input is the
  // session itself, passed on standard input, and args gives "-", which the report then repeats as
  // its file.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char* file;
    int status;
    nlohmann::json strict;  // null: no "strict" key
    nlohmann::json warnings;
  } cases[] = {
      {{"examples/need_save.json"}, "", "examples/need_save.json", 1, nullptr, nlohmann::json::array()},
      {{"examples/need_save.json", "--strict"},
       "",
       "examples/need_save.json",
       1,
       {{"passed", true}, {"unaccepted", nlohmann::json::array()}},
       nlohmann::json::array()},
      {{"examples/exportable.json"}, "", "examples/exportable.json", 0, nullptr, nlohmann::json::array()},
      {{"examples/exportable.json", "--strict"},
       "",
       "examples/exportable.json",
       0,
       {{"passed", true}, {"unaccepted", nlohmann::json::array()}},
       nlohmann::json::array()},
      {{"-", "--strict"}, unaccepting, "-", 5, {{"passed", false}, {"unaccepted", {"AxisPub"}}},
       nlohmann::json::array()},
      {{"-"}, typo, "-", 1, nullptr, nlohmann::json::array({typo_warning})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> args = {"check", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Run from the checkout, the relative example names both open and come back unchanged in
    // "file". A session given as text needs no particular directory.
    const Output run = c.input.empty() ? LucompatIn(Source(""), args) : LucompatWithInput(args, c.input);
    // A passed --strict leaves the status as it was, 1 for need_save and 0 for exportable. The
    // session whose accepted list was cut out leaves AxisPub unaccepted and ends with 5.
    EXPECT_EQ(run.status, c.status) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    // Neither --trace nor --handoff is given in these cases, so "trace" and "handoff" must be
    // missing. A new key in the report has to be added here, or every case fails.
    std::vector<std::string> wanted = {"format", "file", "entry", "hresult", "key", "identificators", "explanation",
                                       "unchecked", "references", "status", "warnings"};
    // The place of the insertion does not matter to the comparison, because the list is sorted
    // next.
    if (!c.strict.is_null()) wanted.insert(wanted.end() - 1, "strict");
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(keys, wanted);  // items() of nlohmann::json come sorted
    EXPECT_EQ(report["format"], "lucompat-report/1");
    EXPECT_EQ(report["file"], c.file);
    EXPECT_EQ(report["status"], c.status);
    // A missing key is read as null so that it equals the null of the case. A key written with the
    // value null would pass here too, but the list of keys above would already have failed.
    EXPECT_EQ(report.contains("strict") ? report["strict"] : nlohmann::json(), c.strict);
    EXPECT_EQ(report["warnings"], c.warnings);
  }
}

// With the trace channel off the engine writes nothing, and the rest of the
// report does not change.
TEST(CheckReport, TraceOffGivesEmptyTrace) {
  std::string session = ReadFile(Source("examples/need_save.json"));
  // Replacing zero characters inserts: the host block goes in just before the first "objects", and
  // the rest of the example stays as it is.
  session.replace(session.find("\"objects\""), 0, "\"host\": {\"trace\": false},\n  ");
  const std::string file = TempFile("quiet.json", session);
  Output run = Lucompat({"check", file, "--json", "--handoff", "--trace"});
  EXPECT_EQ(run.status, 1);
  nlohmann::json report = nlohmann::json::parse(run.out);
  // The expected report is the stored one of the same example with two entries changed. Its
  // numbered pointers do no harm, since they stand in the trace that is replaced.
  nlohmann::json expected = nlohmann::json::parse(ReadFile(Source("tests/tool/expected/need_save.handoff.json")));
  // The key stays, with an empty list: --trace decides whether "trace" is written, and the host's
  // setting decides whether there are lines in it.
  expected["trace"] = nlohmann::json::array();
  expected["file"] = file;
  EXPECT_EQ(report, expected);
}

// Values the file may write in more than one way reach the engine alike.
TEST(CheckReport, FileValuesReachTheEngine) {
  // Both arguments are pasted in as raw JSON. The host text may be empty, which leaves an empty
  // host object, and a status given by name must bring its own quotes, so "\"modified\"" is a
  // string and "2" a number.
  auto session = [](const std::string& host, const std::string& status) {
    return R"({"format": "lucompat-session/1", "host": {)" + host +
           R"(}, "objects": {"R": {"kind": "reference", "status": )" + status + R"(}}, "editor": {"roots": ["R"]}})";
  };
  struct Case {
    std::string file;
    // The report gives a signed 32-bit number however the file writes it: 2147500037 - 4294967296
    // = -2147467259, which is E_FAIL, and 4294967295 becomes -1 in the same way.
    HRESULT hresult;
    const char* key;
    // Empty where the report must say null. In the table true and 1 both give mode 1, while false
    // and 0 give no mode at all, not a mode 0.
    std::optional<int> dws_mode;
    const char* status_line;  // what the unsaved-change test logs for R
  } cases[] = {
      {session(R"("results": {"GetEditedRootPLMComponents": -2147467259})", "\"null\""), E_FAIL, nullptr, {}, nullptr},
      {session(R"("results": {"GetEditedRootPLMComponents": 2147500037})", "\"null\""), E_FAIL, nullptr, {}, nullptr},
      {session(R"("results": {"GetEditedRootPLMComponents": 4294967295})", "\"null\""), -1, nullptr, {}, nullptr},
      {session(R"("dws_support": true)", "\"null\""), S_OK, "No_Err", 1, "Null"},
      {session(R"("dws_support": 1)", "\"null\""), S_OK, "No_Err", 1, "Null"},
      {session(R"("dws_support": false)", "\"null\""), S_OK, "No_Err", {}, "Null"},
      {session(R"("dws_support": 0)", "\"null\""), S_OK, "No_Err", {}, "Null"},
      {session("", "\"modified\""), S_OK, "ErrorMsg.NeedSave", {}, "Modified"},
      {session("", "2"), S_OK, "ErrorMsg.NeedSave", {}, "Modified"},
      {session("", "\"created\""), S_OK, "ErrorMsg.NeedSave", {}, "Created"},
      {session("", "\"deleted\""), S_OK, "ErrorMsg.NeedSave", {}, "Deleted"},
      {session("", "\"unwritten\""), S_OK, "No_Err", {}, "Error"},
      {session("", "\"error\""), S_OK, "No_Err", {}, "Error"},
      {session("", "-1"), S_OK, "No_Err", {}, "Error"},
      {session("", "4"), S_OK, "No_Err", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Output run = Lucompat({"check", TempFile("values.json", c.file), "--json", "--handoff", "--trace"});
    // A session the tool complains about ends the test here, before the parse below can throw on
    // output that is no JSON.
    ASSERT_EQ(run.err, "");
    nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["hresult"], c.hresult);
    // The null pointer is turned into a JSON null by hand, because making a JSON string from a
    // null char pointer is undefined. Wrapping both branches also gives the conditional a single
    // type.
    EXPECT_EQ(report["key"], c.key ? nlohmann::json(c.key) : nlohmann::json(nullptr));
    // This entry is why the run asks for --handoff, as the status lines below are why it asks for
    // --trace.
    EXPECT_EQ(report["handoff"]["dws_mode"], c.dws_mode ? nlohmann::json(*c.dws_mode) : nlohmann::json(nullptr));
    std::vector<std::string> status_lines;
    for (const auto& line : report["trace"]) {
      std::string text = line["text"];
      // rfind with position 0 tests for the prefix alone. The prefix is 45 characters long, so
      // substr(45) leaves just the word after it, such as "Modified". If the logged prefix
      // changes, the number has to change with it.
      if (text.rfind("LuCompatibilityIntCmdEngine - VEXPLMLogStatus", 0) == 0) status_lines.push_back(text.substr(45));
    }
    // The whole list is compared, so a second status line fails the case as surely as a missing
    // one. A null status_line asks for none, as when the root query fails or the status is 4.
    EXPECT_EQ(status_lines, c.status_line ? std::vector<std::string>{c.status_line} : std::vector<std::string>{});
  }
}

// A query that answers success with a null pointer ("null" of an object)
// reaches the engine, and the report names it where it hid an object.
TEST(CheckReport, QueriesThatAnswerNull) {
  // The objects text goes inside the braces of "objects" and must define X, which the session
  // below names as its one root.
  struct Case {
    const char* name;
    std::string objects;
    HRESULT hresult;
    const char* key;
    std::vector<std::string> identificators;
    std::vector<std::pair<std::string, std::string>> unchecked;  // id, reason
  } cases[] = {
      // None of the three navigation interfaces, the occurrence query
      // answering null: the root is opened, and what it loads is checked.
      {"root opened",
       R"("X": {"kind": "other", "type": "PLMCoreReference", "null": ["QueryInterface:VEXIPLMNavOccurrence"],
                "opens": ["X", "A"]},
          "A": {"kind": "reference", "status": "modified"})",
       S_OK,
       "ErrorMsg.NeedSave",
       {"X", "A"},
       {}},
      // An instance and a reference without component: what lies below
      // them is never reached.
      {"components hidden",
       R"("X": {"kind": "reference", "children": ["I"]},
          "I": {"kind": "instance", "of": "A", "null": ["QueryInterface:VEXIPLMComponent"]},
          "A": {"kind": "reference", "status": "modified", "null": ["QueryInterface:VEXIPLMComponent"]})",
       S_OK,
       "No_Err",
       {"X"},
       {{"I", "QueryInterface:VEXIPLMComponent answered null on I"},
        {"A", "QueryInterface:VEXIPLMComponent answered null on A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        R"({"format": "lucompat-session/1", "objects": {)" + c.objects + R"(}, "editor": {"roots": ["X"]}})";
    Output run = Lucompat({"check", TempFile("null_queries.json", file), "--json"});
    ASSERT_EQ(run.err, "");
    nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["hresult"], c.hresult);
    // Both cases expect a key, so the pointer is compared directly. A case without one would need
    // the null handling that the other tests use.
    EXPECT_EQ(report["key"], c.key);
    EXPECT_EQ(report["identificators"], nlohmann::json(c.identificators));
    std::vector<std::pair<std::string, std::string>> unchecked;
    for (const auto& u : report["unchecked"]) unchecked.emplace_back(u["id"], u["reason"]);
    // The order counts as well as the content: I, which is reached first, comes before A.
    EXPECT_EQ(unchecked, c.unchecked);
    // A query that succeeds with a null pointer hands over nothing to release, so the reference
    // counts must come out even on this path too.
    EXPECT_EQ(report["references"]["balanced"], true);
  }
}

// --entry and --rep-only replace what the file says.
TEST(CheckReport, OptionsOverrideTheFile) {
  // standalone_rep stands twice to show the difference that --rep-only makes: from No_Err and
  // status 0 to OnlyRepInSession and status 1. The two cases that switch the entry end without a
  // key, hence null and status 3.
  struct Case {
    std::vector<std::string> args;
    const char* entry;
    const char* key;
    int status;
  } cases[] = {
      {{"examples/standalone_rep.json"}, "editor", "No_Err", 0},
      {{"examples/standalone_rep.json", "--rep-only"}, "editor", "ErrorMsg.OnlyRepInSession", 1},
      {{"examples/need_save.json", "--entry", "ids"}, "ids", nullptr, 3},
      {{"examples/ids_documents.json", "--entry", "editor"}, "editor", nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"check", Source(c.args[0]), "--json"};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    Output run = Lucompat(args);
    EXPECT_EQ(run.status, c.status);
    // Status 3 still comes with a complete report on standard output, so the parse works for the
    // cases without a verdict as well.
    nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["entry"], c.entry);
    EXPECT_EQ(report["key"], c.key ? nlohmann::json(c.key) : nlohmann::json(nullptr));
  }
}

// The summary for people is held to its stored text as a whole, so any change of wording or
// spacing needs the expected file updated. With --trace it prints pointers too, which is why they
// are numbered first.
TEST(CheckSummary, WholeSummaryWithTrace) {
  Output run = Lucompat({"check", Source("examples/need_save.json"), "--handoff", "--trace"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(NumberPointers(run.out), ReadFile(Source("tests/tool/expected/need_save.summary.txt")));
}

// The wording after each key is fixed here, one example for each outcome. The last case has no key
// and gives the entry's result both as a number and by name.
TEST(CheckSummary, FirstLineSaysVerdictKeyAndMeaning) {
  struct Case {
    const char* example;
    const char* first_line;
  } cases[] = {
      {"exportable.json", "Export allowed: No_Err (every test passed)."},
      {"only_rep.json",
       "Export refused: ErrorMsg.OnlyRepInSession (the scope holds nothing but part representations)."},
      {"need_save.json", "Export refused: ErrorMsg.NeedSave (the scope has unsaved changes: save them first)."},
      {"not_bsf.json",
       "Export refused: ErrorMsg.NOTBSFObjFound (the scope holds a minor version that is not the best so far)."},
      {"dws.json", "Export refused: ErrorMsg.DWSObjFound (objects of the scope lie in a design workspace)."},
      {"e_r_type.json", "Export refused: ErrorMsg.E-RObjFound (no object of the scope is of a PLM core type)."},
      {"no_editor.json",
       "No verdict: there is no current editor; the entry returned -2147467259 (E_FAIL) and wrote no key."},
  };
  for (const Case& c : cases) {
    Output run = Lucompat({"check", Source(std::string("examples/") + c.example)});
    // If the output held no line break, find would give npos and substr the whole text, so the
    // comparison would fail and show everything that was printed.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line) << c.example;
  }
}

// An id that the identificators hold more than once is named with why; a
// list without one has no note.
TEST(CheckSummary, RepeatedIdentificatorsSayWhy) {
  const struct {
    const char* example;
    // The closing line break is part of the match: it proves that nothing follows the list. For
    // need_save, where no id repeats, that is what shows there is no note.
    const char* line;
  } cases[] = {
      {"exportable.json",
       "identificators: Bike, Frame1, Frame, Wheel1, Wheel, Wheel2, Wheel, Body1, BikeShape (Wheel stands more than "
       "once: the engine lists an object each time its expansion reaches it)\n"},
      {"only_rep.json",
       "identificators: BikeShape, BikeShape (BikeShape stands more than once: the engine lists an object each time "
       "its expansion reaches it)\n"},
      {"need_save.json", "identificators: Bike, Frame1, Frame\n"},
  };
  for (const auto& c : cases) {
    const Output run = Lucompat({"check", Source(std::string("examples/") + c.example)});
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
}

// A check without a verdict says why in words beside the entry's result.
TEST(CheckSummary, NoVerdictSaysWhy) {
  // The text stops after a comma inside the outer object, so each case's rest must supply the
  // remaining entries and the closing brace.
  const std::string head = R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference"}}, )";
  struct Case {
    const char* rest;
    // One null root and two null roots are worded differently, "only root" against "all null
    // positions", so both are listed. The result is E_FAIL in each case, and the words before the
    // semicolon are what tell the causes apart.
    const char* first_line;
  } cases[] = {
      {R"("editor": {"roots": []}})",
       "No verdict: the editor has no edited root; the entry returned -2147467259 (E_FAIL) and wrote no key."},
      {R"("editor": {"roots": [null]}})",
       "No verdict: the editor's only root is a null position; the entry returned -2147467259 (E_FAIL) and "
       "wrote no key."},
      {R"("editor": {"roots": [null, null]}})",
       "No verdict: the editor's roots are all null positions; the entry returned -2147467259 (E_FAIL) and "
       "wrote no key."},
      {R"("host": {"fail": ["GetEditedRootPLMComponents"]}, "editor": {"roots": ["R"]}})",
       "No verdict: the host failed to list the editor's edited roots; the entry returned -2147467259 (E_FAIL) and "
       "wrote no key."},
      {R"("host": {"save_scope": false}, "editor": {"roots": ["R"]}})",
       "No verdict: GetSaveScope gave no save scope, so the unsaved-change detection failed and no key was written; "
       "the entry returned -2147467259 (E_FAIL) and wrote no key."},
      {R"("entry": "ids", "ids": []})",
       "No verdict: no PLM identifier was given; the entry returned -2147467259 (E_FAIL) and wrote no key."},
      {R"("entry": "ids", "ids": ["NOPE"]})",
       "No verdict: none of the PLM identifiers gave a component, so no test ran; the entry returned -2147467259 "
       "(E_FAIL) and wrote no key."},
  };
  for (const Case& c : cases) {
    Output run = Lucompat({"check", TempFile("no_verdict.json", head + c.rest)});
    // Status 3 covers every cause in the table, so a script can tell a missing verdict from a
    // refusal, which is 1, without reading the text.
    EXPECT_EQ(run.status, 3) << c.rest << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line) << c.rest;
  }
}

TEST(CheckSummary, NoColourIntoAFileUnlessAsked) {
  const std::string file = Source("examples/exportable.json");
  // With "always" colour is written even when NO_COLOR is set, while "auto" gives none here. The
  // first case has no option and shows that the default writes plain text into a file.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool coloured;
  } cases[] = {
      {{"check", file}, {}, false},  // standard output is a file, not a terminal
      {{"check", file, "--color", "always"}, {}, true},
      {{"check", file, "--color", "always"}, {"NO_COLOR=1"}, true},
      {{"check", file, "--color", "auto"}, {"NO_COLOR=1"}, false},
      {{"check", file, "--color", "never"}, {}, false},
  };
  for (const Case& c : cases) {
    Output run = Lucompat(c.args, c.env);
    EXPECT_EQ(run.out.find('\033') != std::string::npos, c.coloured) << c.args.back();
    if (c.coloured) {
      // Bold green covers the verdict alone: the reset comes before the colon, so the key and its
      // meaning stay plain. The match must be at position 0, with nothing before the colour code.
      EXPECT_EQ(run.out.rfind("\033[1;32mExport allowed\033[0m: No_Err", 0), 0u);
    }
  }
}

TEST(CheckSummary, ColourOnATerminalUnlessNoColor) {
  const std::string file = Source("examples/need_save.json");
  // With no option and no NO_COLOR the same command that writes plain text into a file is coloured
  // on a terminal. A non-empty NO_COLOR or "never" turns that off.
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> options;
    bool coloured;
  } cases[] = {
      {{}, {}, true},
      {{"NO_COLOR="}, {}, true},  // set but empty: no effect
      {{"NO_COLOR=1"}, {}, false},
      {{}, {"--color", "never"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check", file, "--trace"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Output run = LucompatOnTerminal(args, c.env);
    EXPECT_EQ(run.status, 1);
    // Output without the verdict would hold no escape character and so pass the uncoloured cases
    // for the wrong reason. Stopping here rules that out.
    ASSERT_NE(run.out.find("Export refused"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\033') != std::string::npos, c.coloured) << (c.env.empty() ? "" : c.env[0]);
    if (c.coloured) {
      EXPECT_NE(run.out.find("\033[1;31mExport refused\033[0m: ErrorMsg.NeedSave"), std::string::npos);
      // The level is padded to eight characters inside the colour codes, "Error" and three spaces,
      // so the text after it starts in the same column as without colour.
      EXPECT_NE(run.out.find("  \033[31mError   \033[0mLuCompatibilityIntCmdEngine:CheckUnderReference"),
                std::string::npos)
          << "trace levels coloured";
    }
  }
}

// Status 2 stands for a command line or file that could not be used: an unreadable path, no file,
// a bad option value, an unknown option or command, or no command. Asking for help or the version
// is a success.
TEST(ExitStatus, OfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"check", Source("examples/exportable.json")}, 0},
      {{"check", Source("examples/need_save.json")}, 1},
      {{"check", Source("examples/no_editor.json")}, 3},
      {{"check", Source("tests/tool/no-such-file.json")}, 2},
      {{"check"}, 2},
      {{"check", Source("examples/exportable.json"), "--entry", "both"}, 2},
      {{"check", Source("examples/exportable.json"), "--bogus"}, 2},
      {{"frobnicate"}, 2},
      {{}, 2},
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{"check", "--help"}, 0},
  };
  for (const Case& c : cases) {
    Output run = Lucompat(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, c.status) << joined;
    if (c.status == 2) {
      EXPECT_EQ(run.err.rfind("lucompat: ", 0), 0u) << joined;
      // The first line break must also be the last character, which makes the message exactly one
      // line. An empty message would slip through, as both sides would then be npos, but the
      // prefix test before it fails on that.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << joined << "one line: " << run.err;
    }
  }
}

// The order tested is: unbalanced references give 4 whatever else happened, then a failed result
// or a missing key gives 3, then a key other than No_Err gives 1, then 0. So E_FAIL with NeedSave
// is 3, not 1, and S_FALSE counts as success, which leaves DWSObjFound at 1.
TEST(ExitStatus, FirstThatApplies) {
  struct Case {
    bool balanced;
    HRESULT hresult;
    std::optional<std::string> key;
    int status;
  } cases[] = {
      {false, S_OK, "No_Err", 4},
      {false, E_FAIL, std::nullopt, 4},
      {true, E_FAIL, std::nullopt, 3},
      {true, S_OK, std::nullopt, 3},
      {true, E_FAIL, "ErrorMsg.NeedSave", 3},
      {true, S_OK, "ErrorMsg.NeedSave", 1},
      {true, S_FALSE, "ErrorMsg.DWSObjFound", 1},
      {true, S_OK, "No_Err", 0},
  };
  for (const Case& c : cases) {
    // The report is filled by hand because these combinations, such as a failed result beside a
    // key, need no session that produces them. Strict stays off, so status 5 plays no part.
    lucompat::Report report;
    report.balanced = c.balanced;
    report.hresult = c.hresult;
    report.key = c.key;
    EXPECT_EQ(lucompat::ExitStatus(report), c.status) << c.balanced << " " << c.hresult << " " << c.key.value_or("-");
  }
}

// The parts of the report no example reaches: problems, null elements, a
// DWS mode, a key-less failure.
TEST(CheckReport, JsonOfEveryField) {
  // No check runs here: each field is set directly, and the comparison below fixes key order,
  // indentation and how absent values are written.
  lucompat::Report report;
  report.entry = hostsim::Entry::Ids;
  report.hresult = E_FAIL;
  // The byte 0xff is not valid UTF-8 and could not stand in JSON. The writer has to put U+FFFD in
  // its place rather than fail, and the expected text shows its three bytes.
  report.trace =
      std::vector<hostsim::TraceLine>{{hostsim::TraceLevel::Warning, "w\n"}, {hostsim::TraceLevel::Error, "e\xff"}};
  // An element without a value is written as null and keeps its place in the list; the selected
  // list of the hand-off does the same.
  report.identificators = {"A", std::nullopt};
  report.handoff = lucompat::Handoff{E_INVALIDARG, {std::nullopt, "B"}, 1};
  report.balanced = false;
  report.problems = {{"A.identificator", 2}, {"type PLMCoreReference", -1}};
  // A path is a chain of references to parents, so R must be added before A can name it. From a
  // the writer gets R, A, and C added under a further down gives R, A, C.
  const lucompat::PathRef r = report.explanation.paths.Add("R", lucompat::kNoPath);
  const lucompat::PathRef a = report.explanation.paths.Add("A", r);
  // The first test ran and failed, the second did not run but would fail, and "would_fail" is
  // written for the second alone. Each found object is split over three parallel lists, so A gives
  // "A" in ids, "not bsf" in reasons and R, A in paths.
  report.explanation.tests = {{"NeedSave", true, {}, "GetSaveScope gave none", std::nullopt, true, false},
                              {"NOTBSFObjFound", false, {{"A", "not bsf", a}}, std::nullopt, "a note", false, true}};
  // D has no path and is written with itself as the whole path, not with an empty list. The pair
  // on C is split in the same way as a found object: the test's name into would_fail, the reason
  // into would_fail_reasons.
  report.explanation.unchecked = {
      {"C", "ListChildren failed on A", report.explanation.paths.Add("C", a), {{"NeedSave", "unsaved"}}},
      {"D", "never reached", lucompat::kNoPath, {}}};
  report.file = "s\".json";
  report.strict = true;
  // With D accepted, C alone is left over, so strict has not passed. The status is still 4 and not
  // 5, because unbalanced references come before the strict outcome.
  report.accepted_unchecked = {"D"};
  // A warning without a position leaves out "line" and "column" altogether, where other absent
  // values in the report are written as null.
  report.warnings = {{"placed", 3, 7}, {"nowhere", std::nullopt, std::nullopt}};
  std::ostringstream out;
  lucompat::WriteJson(out, report);
  // Escapes mean nothing in a raw string, so the three bytes of U+FFFD stand in an ordinary
  // literal between two raw ones, and the compiler joins them. "status" and "strict.passed" were
  // never set above: the writer works them out from the other fields.
  EXPECT_EQ(out.str(),
            R"({
  "format": "lucompat-report/1",
  "file": "s\".json",
  "entry": "ids",
  "hresult": -2147467259,
  "key": null,
  "trace": [
    {
      "level": "Warning",
      "text": "w\n"
    },
    {
      "level": "Error",
      "text": "e)"
            "\xEF\xBF\xBD"
            R"("
    }
  ],
  "identificators": [
    "A",
    null
  ],
  "handoff": {
    "hresult": -2147024809,
    "selected": [
      null,
      "B"
    ],
    "dws_mode": 1
  },
  "explanation": {
    "NeedSave": {
      "ran": true,
      "failed": true,
      "ids": [],
      "reasons": [],
      "paths": [],
      "host_answer": "GetSaveScope gave none",
      "note": null
    },
    "NOTBSFObjFound": {
      "ran": false,
      "failed": false,
      "would_fail": true,
      "ids": [
        "A"
      ],
      "reasons": [
        "not bsf"
      ],
      "paths": [
        [
          "R",
          "A"
        ]
      ],
      "host_answer": null,
      "note": "a note"
    }
  },
  "unchecked": [
    {
      "id": "C",
      "path": [
        "R",
        "A",
        "C"
      ],
      "reason": "ListChildren failed on A",
      "would_fail": [
        "NeedSave"
      ],
      "would_fail_reasons": [
        "unsaved"
      ]
    },
    {
      "id": "D",
      "path": [
        "D"
      ],
      "reason": "never reached",
      "would_fail": [],
      "would_fail_reasons": []
    }
  ],
  "references": {
    "balanced": false,
    "problems": [
      {
        "name": "A.identificator",
        "difference": 2
      },
      {
        "name": "type PLMCoreReference",
        "difference": -1
      }
    ]
  },
  "status": 4,
  "strict": {
    "passed": false,
    "unaccepted": [
      "C"
    ]
  },
  "warnings": [
    {
      "text": "placed",
      "line": 3,
      "column": 7
    },
    {
      "text": "nowhere"
    }
  ]
}
)");
  // Empty lists, no trace and no hand-off.
  std::ostringstream bare;
  // A default report has result 0 but no key, which is no verdict and so status 3. Trace, hand-off
  // and strict are unset and their keys are left out, while the empty lists and the null key are
  // still written.
  lucompat::WriteJson(bare, lucompat::Report{});
  EXPECT_EQ(bare.str(), R"({
  "format": "lucompat-report/1",
  "file": "",
  "entry": "editor",
  "hresult": 0,
  "key": null,
  "identificators": [],
  "explanation": {},
  "unchecked": [],
  "references": {
    "balanced": true,
    "problems": []
  },
  "status": 3,
  "warnings": []
}
)");
}

// Every count the tool prints for people: digits grouped by three, with the
// word for one or for many.
TEST(CheckSummary, CountsInOneFormat) {
  // 999 and 1000 lie on either side of the first comma, and UINT64_MAX, with 20 digits, shows that
  // the largest count is grouped without overflow. The singular is for 1 alone: 0 takes the
  // plural.
  const struct {
    std::uint64_t n;
    const char* grouped;
    const char* counted;
  } cases[] = {{0, "0", "0 objects"},
               {1, "1", "1 object"},
               {999, "999", "999 objects"},
               {1000, "1,000", "1,000 objects"},
               {2222221, "2,222,221", "2,222,221 objects"},
               {UINT64_MAX, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 objects"}};
  for (const auto& c : cases) {
    EXPECT_EQ(lucompat::Grouped(c.n), c.grouped);
    EXPECT_EQ(lucompat::Counted(c.n, "object", "objects"), c.counted);
  }
  // Parentheses, not braces: this is 1234 copies of "x". The list is cut after the two items asked
  // for, and the total in the note is grouped like any other count.
  std::vector<std::string> many(1234, "x");
  EXPECT_EQ(lucompat::FirstItems(many, 2), "x, x, … (1,234 in all)");
}

// One root and 30 instances, each with its reference, make 1 + 2 * 30 = 61 identificators. The
// list is cut after 20 of them, R0 to I9, and the note gives the full number.
TEST(CheckSummary, LongListsAreCut) {
  Output made = Lucompat({"generate", "--fanout", "30", "--depth", "1"});
  Output run = Lucompat({"check", TempFile("wide.json", made.out)});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("identificators: R0, I0, R1, I1, R2, I2, R3, I3, R4, I4, R5, I5, R6, I6, R7, I7, R8, I8, R9, "
                         "I9, … (61 in all)\n"),
            std::string::npos)
      << run.out;
}

// The whole output is compared, so a new version number has to be entered here as well.
TEST(Version, PrintsNameAndVersion) {
  Output run = Lucompat({"--version"});
  EXPECT_EQ(run.out, "lucompat 1.0.0\n");
}

}  // namespace
}  // namespace lucompat_tool_test
