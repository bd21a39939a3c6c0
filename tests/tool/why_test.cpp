// `lucompat check` says why: the culprits of each verdict test, the objects
// of the scope that never reached the verdict list, --why, --strict and the
// warning for a type that is neither declared nor built in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// Each kind of culprit and of unchecked object, an opening, several roots and
// the identifier-list entry: the exact explanation and unchecked list of the
// JSON report.
TEST(Why, ExplanationAndUncheckedOfSessions) {
  // The verdict tests run in a fixed order and stop at the first that fails. In unsaved_all,
  // NeedSave fails on A, I2 and B, so it is the one test in the expected explanation; in not_bsf,
  // NeedSave passes and NOTBSFObjFound fails, so two appear. The raw strings need the delimiter j
  // because some texts hold a parenthesis followed by a quote, as in "(W1)", which would end a
  // plain raw string early.
  struct Case {
    // Names the row in failure messages and becomes the name of its session file, so it has to be
    // usable as a file name.
    const char* name;
    // A std::string and not a pointer, because the must_open and cycle rows read their session
    // from the bundled examples with ReadFile, and a pointer into that temporary would dangle.
    std::string session;
    // The tests that ran, as compact JSON in report order. The arrays ids, reasons and paths run
    // in parallel: in unsaved_all, ids[1] is I2, reasons[1] is "unsaved, status created" and
    // paths[1] is R, I2. A note tells of a pass that rests on a failed call: in unsaved_hidden,
    // GetTodoStatus fails on the modified A, so NeedSave passes. The value is {} when the check
    // ends before any test, as in fail_opening.
    const char* explanation;
    // Objects that never reached the verdict, each with its path from the root and the call that
    // kept it out. In list_fails, ListChildren fails on R, so both I1 and A below it are listed,
    // and A, being modified, also names NeedSave under would_fail. In adpid_fails the listing
    // works and GetAdpID fails on Frame alone, so I1 is absent from the list.
    const char* unchecked;
    // 0 when every test passed, even over unchecked objects as in list_fails; 1 when a test failed
    // and the export is refused; 3 in fail_opening, where CompleteAndOpen fails and no verdict is
    // reached.
    int status;
  } cases
      [] =
          {
              {"unsaved_all",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1","I2"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","status":"modified"},"I2":{"kind":"instance","of":"B","status":"created"},"B":{"kind":"reference","status":"deleted"}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":true,"ids":["A","I2","B"],"reasons":["unsaved, status modified","unsaved, status created","unsaved, status deleted"],"paths":[["R","I1","A"],["R","I2"],["R","I2","B"]],"host_answer":null,"note":null}})j",
               R"j([])j", 1},
              {"unsaved_hidden",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","status":"modified","fail":["GetTodoStatus"]}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":"GetTodoStatus failed on A, so an unsaved component counted as saved"},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([])j", 0},
              {"not_bsf",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1","I2"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","bsf":false},"I2":{"kind":"instance","of":"B"},"B":{"kind":"reference","bsf":false}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":true,"ids":["A","B"],"reasons":["not the best-so-far minor version","not the best-so-far minor version"],"paths":[["R","I1","A"],["R","I2","B"]],"host_answer":null,"note":null}})j",
               R"j([])j", 1},
              {"bsf_fallback",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1"],"fail":["CheckIsBestSoFar"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","bsf":false}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":true,"ids":["A"],"reasons":["not the best-so-far minor version"],"paths":[["R","I1","A"]],"host_answer":"GetBSFMinors decided after CheckIsBestSoFar failed on R: the identificators hold a minor version that is not the best so far","note":null}})j",
               R"j([])j", 1},
              {"dws_all", R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","workspace":"W1"}},"editor":{"roots":["R"]}})j", R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":true,"ids":["R"],"reasons":["in design workspace W1"],"paths":[["R"]],"host_answer":"IsAttachedToWorkspace@1: every component lies in a design workspace (W1)","note":null}})j",
               R"j([])j", 1},
              {"dws_spread",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1","I2"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","workspace":"W1"},"I2":{"kind":"instance","of":"B"},"B":{"kind":"reference","workspace":"W2"}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":true,"ids":["A","B"],"reasons":["in design workspace W1","in design workspace W2"],"paths":[["R","I1","A"],["R","I2","B"]],"host_answer":"IsAttachedToWorkspace@1: the components are spread over the reference and design workspaces W1, W2","note":null}})j",
               R"j([])j", 1},
              {"dws_undecided",
               R"j({"format":"lucompat-session/1","host":{"fail":["IsAttachedToWorkspace@1","IsAttachedToWorkspace@0"]},"objects":{"R":{"kind":"reference","workspace":"W1"}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@0 failed: membership could not be determined, so the export counts as allowed","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([])j", 0},
              {"er",
               R"j({"format":"lucompat-session/1","host":{"process_any_minor":true},"objects":{"D":{"kind":"reference","type":"PLMCoreRefrence"}},"editor":{"roots":["D"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsProcessAnyMinorActive answered 1: any minor version may be exported, so the test was skipped","note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":true,"ids":["D"],"reasons":["type PLMCoreRefrence is not a PLM core kind (and is not declared under types)"],"paths":[["D"]],"host_answer":null,"note":null}})j",
               R"j([])j", 1},
              {"only_rep",
               R"j({"format":"lucompat-session/1","rep_only":true,"objects":{"Q":{"kind":"rep_reference","extension":"VEXPart"}},"editor":{"roots":["Q"]}})j",
               R"j({"OnlyRepInSession":{"ran":true,"failed":true,"ids":["Q"],"reasons":["only a VEXPart representation"],"paths":[["Q"]],"host_answer":null,"note":null}})j",
               R"j([])j", 1},
              {"list_fails",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1"],"fail":["ListChildren"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","status":"modified"}},"editor":{"roots":["R"]}})j", R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"I1","path":["R","I1"],"reason":"ListChildren failed on R","would_fail":[],"would_fail_reasons":[]},{"id":"A","path":["R","I1","A"],"reason":"ListChildren failed on R","would_fail":["NeedSave"],"would_fail_reasons":["unsaved, status modified"]}])j",
               0},
              {"adpid_fails",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1"]},"I1":{"kind":"instance","of":"Frame"},"Frame":{"kind":"reference","fail":["GetAdpID"]}},"editor":{"roots":["R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"Frame","path":["R","I1","Frame"],"reason":"GetAdpID failed on Frame","would_fail":[],"would_fail_reasons":[]}])j",
               0},
              {"pubs_fail",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"reference","children":["I1"],"publications":["U1","U2"],"results":{"Next@2":-2147467259}},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","publications":["U3"]},"U1":{"kind":"publication","type":"PLMCoreReference"},"U2":{"kind":"publication","type":"PLMCoreReference"},"U3":{"kind":"publication","type":"PLMCoreReference"}},"editor":{"roots":["R"]}})j", R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"U2","path":["R","U2"],"reason":"Next@2 failed on R","would_fail":[],"would_fail_reasons":[]},{"id":"U3","path":["R","I1","A","U3"],"reason":"ListChildren on A lists no child, and the publications of a reference are browsed only when it has children","would_fail":[],"would_fail_reasons":[]}])j",
               0},
              {"must_open", ReadFile(Source("examples/must_open.json")),
               R"j({"NeedSave":{"ran":true,"failed":true,"ids":["Frame"],"reasons":["unsaved, status created"],"paths":[["Bike","Frame"]],"host_answer":null,"note":null}})j",
               R"j([])j", 1},
              {"opening_nothing",
               R"j({"format":"lucompat-session/1","objects":{"R":{"kind":"occurrence","type":"PLMCoreInstance","children":["O1"],"fail":["ListChildren"],"opens":[]},"O1":{"kind":"occurrence","instance":"I1","reference":"A"},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference"},"S":{"kind":"reference"}},"editor":{"roots":["S","R"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@0: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"R","path":["R"],"reason":"ListChildren failed on R: the root was opened instead, and the opening of R loaded nothing","would_fail":[],"would_fail_reasons":[]},{"id":"I1","path":["R","O1","I1"],"reason":"ListChildren failed on R: the root was opened instead, and the opening of R loaded nothing","would_fail":[],"would_fail_reasons":[]},{"id":"A","path":["R","O1","A"],"reason":"ListChildren failed on R: the root was opened instead, and the opening of R loaded nothing","would_fail":[],"would_fail_reasons":[]}])j",
               0},
              {"fail_opening",
               R"j({"format":"lucompat-session/1","objects":{"S":{"kind":"reference"},"R":{"kind":"reference","fail":["QueryInterface:VEXIPLMNavReference","CompleteAndOpen"]}},"editor":{"roots":["S","R"]}})j",
               R"j({})j",
               R"j([{"id":"S","path":["S"],"reason":"CompleteAndOpen failed on R: the check ended without a verdict","would_fail":[],"would_fail_reasons":[]},{"id":"R","path":["R"],"reason":"CompleteAndOpen failed on R: the check ended without a verdict","would_fail":[],"would_fail_reasons":[]}])j",
               3},
              {"cycle", ReadFile(Source("examples/cycle.json")),
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"Frame1","path":["Bike","Frame1"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":[],"would_fail_reasons":[]},{"id":"Frame","path":["Bike","Frame1","Frame"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":["NeedSave"],"would_fail_reasons":["unsaved, status modified"]},{"id":"Bike1","path":["Bike","Frame1","Frame","Bike1"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":[],"would_fail_reasons":[]}])j",
               0},
              {"opened_second_root",
               R"j({"format":"lucompat-session/1","objects":{"R1":{"kind":"reference","children":["I1"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference"},"R2":{"kind":"reference","fail":["QueryInterface:VEXIPLMNavReference"],"opens":["R2","F"]},"F":{"kind":"reference"}},"editor":{"roots":["R1","R2"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([])j", 0},
              {"several_roots",
               R"j({"format":"lucompat-session/1","objects":{"R1":{"kind":"reference","children":["I1"]},"I1":{"kind":"instance","of":"A"},"A":{"kind":"reference","bsf":false},"R2":{"kind":"reference","children":["I2"]},"I2":{"kind":"instance","of":"B","fail":["GetReferenceInstanceOf"]},"B":{"kind":"reference"}},"editor":{"roots":["R1",null,"R2"]}})j",
               R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":true,"ids":["A"],"reasons":["not the best-so-far minor version"],"paths":[["R1","I1","A"]],"host_answer":null,"note":null}})j",
               R"j([{"id":"B","path":["R2","I2","B"],"reason":"GetReferenceInstanceOf failed on I2","would_fail":[],"would_fail_reasons":[]}])j",
               1},
              {"ids",
               R"j({"format":"lucompat-session/1","entry":"ids","objects":{"R":{"kind":"reference"},"X":{"kind":"reference","fail":["GetPLMCompFromAdpIdentificator","GetPLMCompInNavTOS"]},"D":{"kind":"document"},"N":{"kind":"reference","type":null}},"ids":["R","X","D","N","NOPE"]})j", R"j({"NeedSave":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null},"DWSObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":true,"failed":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j",
               R"j([{"id":"X","path":["X"],"reason":"GetPLMCompFromAdpIdentificator and GetPLMCompInNavTOS failed on X: no component was found for it","would_fail":[],"would_fail_reasons":[]},{"id":"N","path":["N"],"reason":"GetAdpIdentificatorFromPLMID failed on N: it has no adapter identificator","would_fail":[],"would_fail_reasons":[]}])j",
               0},
          };
  for (const Case& c : cases) {
    // Puts the row's name into every failure below, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    // With --json the whole report goes to standard output, which is what gets parsed below;
    // standard error is used for the failure message alone.
    Output run = Lucompat({"check", TempFile(std::string(c.name) + ".json", c.session), "--json"});
    EXPECT_EQ(run.status, c.status);
    // The false turns exceptions off, so output that is not JSON gives a discarded value to test
    // for. The ordered type keeps members as they were printed; plain nlohmann::json would sort
    // them by name and lose the order the tests ran in.
    nlohmann::ordered_json report = nlohmann::ordered_json::parse(run.out, nullptr, false);
    // Fatal on purpose: indexing a discarded value would throw. It leaves the whole test function,
    // so the rows after a broken one are not tried. Both output streams are printed to show what
    // came instead.
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    // The tests that ran; the previews of the others have a table of their own.
    nlohmann::ordered_json ran = nlohmann::ordered_json::object();
    // Copies in report order, dropping each test with "ran" false. The target starts as an
    // explicit empty object, since a default-constructed value would dump as null and
    // fail_opening, where nothing ran, expects {}.
    for (const auto& [test, finding] : report["explanation"].items())
      if (finding["ran"] == true) ran[test] = finding;
    // dump() without an indent writes no blanks between tokens, so the literals in the table must
    // have none either, and their members must stand in the report's order. A member added to the
    // report changes every row.
    EXPECT_EQ(ran.dump(), c.explanation);
    EXPECT_EQ(report["unchecked"].dump(), c.unchecked);
  }
}

// The summary names the culprits of the key, the opening's included, and
// says in one line that objects were never checked.
TEST(Why, SummaryNamesCulpritsAndUncheckedObjects) {
  // The opening loaded Frame without an instance above it, which is why the path reads Bike >
  // Frame and not Bike > Frame1 > Frame as for a child found by listing. It is the must_open row
  // of the table above, seen through the plain summary.
  Output opened = Lucompat({"check", Source("examples/must_open.json")});
  EXPECT_EQ(opened.status, 1);
  // Compared whole, so the summary must also lack an "unchecked:" line when nothing was left out.
  // Labels are padded to 16 columns, the width of "identificators: ", the longest of them.
  EXPECT_EQ(opened.out,
            "Export refused: ErrorMsg.NeedSave (the scope has unsaved changes: save them first).\n"
            "culprits:       Bike > Frame (unsaved, status created)\n"
            "entry:          editor, result 0 (S_OK)\n"
            "identificators: Bike, Frame\n"
            "references:     balanced\n");

  Output cycle = Lucompat({"check", Source("examples/cycle.json")});
  EXPECT_EQ(cycle.status, 0);
  // The three objects are Frame1, Frame and Bike1, the same that the cycle row of the table lists
  // as unchecked. The leading newline makes sure the text starts a line, and the closing one that
  // the hint at --why ends it.
  EXPECT_NE(cycle.out.find("\nunchecked:      3 objects below the roots were never checked; see --why\n"),
            std::string::npos)
      << cycle.out;
}

// A root with 30 children at depth 1, all unsaved, gives 31 culprits: R0 and R1 to R30. The
// summary shows the first 20, R0 to R19, and then the total.
TEST(Why, LongCulpritListsAreCut) {
  // The generated session is the tool's own standard output, written to a file unchanged, so this
  // also checks that check accepts what generate prints.
  Output made = Lucompat({"generate", "--fanout", "30", "--depth", "1", "--unsaved", "1"});
  Output run = Lucompat({"check", TempFile("unsaved.json", made.out)});
  EXPECT_EQ(run.status, 1);
  // Keeps the text from the label on and then cuts it at the first newline, leaving the one line.
  // If the label were missing, find would return npos and substr would throw, which ends the test
  // as a failure.
  std::string line = run.out.substr(run.out.find("culprits:"));
  line = line.substr(0, line.find('\n'));
  EXPECT_TRUE(
      line.starts_with("culprits:       R0 (unsaved, status modified), R0 > I0 > R1 (unsaved, status modified), "))
      << line;
  // Instances count from 0 and the references below the root from 1, so the 20th culprit is R19
  // under I18. Counting it out: R0 is the first, R1 the second, R19 the twentieth; the remaining
  // 11 appear only in the total of 31.
  EXPECT_TRUE(line.ends_with(", R0 > I18 > R19 (unsaved, status modified), … (31 in all)")) << line;
}

// The session is that of the list_fails row above, here in the text form. ListChildren fails on R,
// so I1 and the modified A are never seen and the export is allowed although A is unsaved. The
// report has to say so in its very first line.
TEST(Why, WhyListsEveryTestAndEveryUncheckedObject) {
  const std::string session = R"({"format": "lucompat-session/1", "objects": {
    "R": {"kind": "reference", "children": ["I1"], "fail": ["ListChildren"]},
    "I1": {"kind": "instance", "of": "A"}, "A": {"kind": "reference", "status": "modified"}},
    "editor": {"roots": ["R"]}})";
  Output run = Lucompat({"check", TempFile("list_fails.json", session), "--why"});
  // --why adds explanation and leaves the status alone: an allowed export stays 0 even with
  // objects that would have failed.
  EXPECT_EQ(run.status, 0);
  // Exact text, because the layout carries meaning: tests and unchecked objects are indented by
  // two blanks, and what belongs to one of them, the host's answer or the test it would fail, by
  // four. With --why the "unchecked:" line drops its "see --why", since the objects follow it.
  EXPECT_EQ(run.out,
            "Export allowed: No_Err (every test passed), but 1 object never checked has unsaved changes: A.\n"
            "entry:          editor, result 0 (S_OK)\n"
            "identificators: R\n"
            "references:     balanced\n"
            "why:            the verdict tests that ran, in order\n"
            "  NeedSave: passed\n"
            "  NOTBSFObjFound: passed\n"
            "  DWSObjFound: passed\n"
            "    the host said: every component belongs to the reference\n"
            "  E-RObjFound: passed\n"
            "unchecked:      2 objects below the roots were never checked\n"
            "  R > I1: ListChildren failed on R\n"
            "  R > I1 > A: ListChildren failed on R\n"
            "    would fail NeedSave: unsaved, status modified\n");
}

// --strict turns an allowed export over unchecked objects into status 5 and
// changes no other status.
TEST(Why, StrictStatus) {
  // Here A carries no status, unlike in the session of the --why test, so nothing unchecked would
  // fail a test. The strict status 5 must therefore follow from I1 and A being unchecked, not from
  // unsaved changes among them. The file also has no "expect" member that could accept them.
  const std::string listing_fails = R"({"format": "lucompat-session/1", "objects": {
    "R": {"kind": "reference", "children": ["I1"], "fail": ["ListChildren"]},
    "I1": {"kind": "instance", "of": "A"}, "A": {"kind": "reference"}}, "editor": {"roots": ["R"]}})";
  // plain is the status without --strict, strict the one with it. They differ in the first row
  // alone; the others show that 0 stays 0 when all was checked, and that a refusal (1) and a
  // missing verdict (3) are not overridden by 5.
  struct Case {
    std::string file;
    int plain, strict;
  } cases[] = {
      {TempFile("listing_fails.json", listing_fails), 0, 5},
      {Source("examples/several_roots.json"), 0, 0},
      {Source("examples/need_save.json"), 1, 1},
      {Source("examples/no_editor.json"), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Lucompat({"check", c.file}).status, c.plain);
    EXPECT_EQ(Lucompat({"check", c.file, "--strict"}).status, c.strict);
    // The same status is required with --json, so a script may rely on it whichever form of the
    // report it asks for.
    EXPECT_EQ(Lucompat({"check", c.file, "--strict", "--json"}).status, c.strict);
  }
}

// In a suite each line says why in a few words, and --strict holds the
// status 5 of an allowed export over unchecked objects that the file does not
// accept against what it expects, naming those objects.
TEST(Why, SuiteLinesSayWhyAndStrictHoldsItsStatus) {
  const std::string cycle = Source("examples/cycle.json"), need_save = Source("examples/need_save.json");
  // The text of the example is edited below instead of writing a second session, so partly.json
  // differs from cycle.json in its accepted list and nothing else.
  std::string text = ReadFile(cycle);
  const std::string accepts = R"("unchecked": ["Frame1", "Frame", "Bike1"])";
  // Guards the replacement below: if the example's list were reworded or respaced, find would
  // return npos and replace would throw. This fails with a readable message instead.
  ASSERT_NE(text.find(accepts), std::string::npos);
  // Accepts Frame1 alone, which leaves Frame and Bike1 as the unchecked objects that --strict must
  // complain about. The replacement works on a copy and text keeps the original.
  const std::string partly = TempFile(
      "partly.json", std::string(text).replace(text.find(accepts), accepts.size(), R"("unchecked": ["Frame1"])"));
  // Shared by cycle and partly: what a file accepts does not change the verdict or the count of 3
  // unchecked objects, just whether the strict status agrees with what the file expects.
  const std::string cycle_line =
      "allowed (No_Err), 3 objects never checked (1 object never checked has unsaved changes: Frame)";
  const std::string need_save_line = "refused (ErrorMsg.NeedSave): Bike > Frame1 > Frame (unsaved, status modified)";
  // One job, and the lines are expected in the order of the arguments.
  Output plain = Lucompat({"check", cycle, partly, need_save, "-j", "1"});
  // In a suite the status tells whether every file met its expectations, not whether every export
  // is allowed: need_save is refused and still passes, because its file expects that refusal.
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "PASS " + cycle + ": " + cycle_line + "\nPASS " + partly + ": " + cycle_line + "\nPASS " +
                           need_save + ": " + need_save_line + "\n3 passed, 0 failed\n");
  Output strict = Lucompat({"check", cycle, partly, need_save, "-j", "1", "--strict"});
  // The suite ends with 1 for a file that failed its expectation; the 5 that caused it shows up
  // inside partly's own line as "got key "No_Err", status 5".
  EXPECT_EQ(strict.status, 1);
  // cycle passes in strict mode because its list accepts all three unchecked objects. partly fails
  // although its key is the expected one: accepting Frame1 leaves two names over, which turns
  // status 0 into 5. Failing lines are printed twice, once in their place and once under "failed:"
  // with an indent, so that a long run ends with them.
  EXPECT_EQ(strict.out, "PASS " + cycle + ": " + cycle_line + "\nFAIL " + partly + ": unexpected: " + cycle_line +
                            "; never checked and not accepted by expect.unchecked: Frame, Bike1; expected key "
                            "\"No_Err\", status 0; got key \"No_Err\", status 5\nPASS " +
                            need_save + ": " + need_save_line + "\nfailed:\n  FAIL " + partly +
                            ": unexpected: " + cycle_line +
                            "; never checked and not accepted by expect.unchecked: Frame, Bike1; expected key "
                            "\"No_Err\", status 0; got key \"No_Err\", status 5\n2 passed, 1 failed\n");
  // A single file: the status and the line that names them.
  EXPECT_EQ(Lucompat({"check", cycle, "--strict"}).status, 0);
  // Checked alone, the same file gives 5 directly as the exit status, where the suite reported 1.
  Output alone = Lucompat({"check", partly, "--strict"});
  EXPECT_EQ(alone.status, 5);
  // Names only what is not accepted, so Frame1 must not appear on this line; the newlines at both
  // ends hold the list to exactly these two.
  EXPECT_NE(alone.out.find("\nstrict:         never checked and not accepted by expect.unchecked: Frame, Bike1\n"),
            std::string::npos)
      << alone.out;
}

// The page is written beside the report, never over the session file.
TEST(Why, HtmlPageIsWrittenButNeverOverTheSession) {
  const std::string session = ReadFile(Source("examples/cycle.json"));
  // Works on a copy in the temporary directory, since the second run below names the session file
  // itself as its output, and a tool that did write there would destroy the bundled example.
  const std::string file = TempFile("page_session.json", session);
  const std::string page = file + ".html";
  // --html and --json together: the report stays on standard output and the notice of the written
  // page goes to standard error, so the two do not mix.
  Output run = Lucompat({"check", file, "--html", page, "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "lucompat: wrote " + page + "\n");
  const std::string html = ReadFile(page);
  // rfind with position 0 can match at the very start and nowhere else, so this means "begins
  // with" and does not scan the page.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // The page must stand alone: no script fetched by src and no linked style sheet. An inline
  // script element is still allowed, as the search includes the src attribute.
  EXPECT_EQ(html.find("<script src"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);

  // Giving the session as the output is a usage error, status 2, and the message names both the
  // output and the session it collides with, here the same path twice.
  Output refused = Lucompat({"check", file, "--html", file});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "lucompat: will not write " + file + ": it is the session file " + file + "\n");
  // The file is read again and compared with the text it was made from, because the message alone
  // would not show that nothing was written before the refusal.
  EXPECT_EQ(ReadFile(file), session);
}

// A type name that is neither declared nor built in is named by validate and
// by check (on standard error, the report untouched).
TEST(Why, UndeclaredTypeWarning) {
  const std::string file = TempFile("typo.json", R"({"format": "lucompat-session/1",
    "types": {"Bicycle": "PLMCoreReference"},
    "objects": {"R": {"kind": "reference", "type": "PLMCoreRefrence"}, "S": {"kind": "reference", "type": "Bicycel"},
                "T": {"kind": "reference", "type": "Sketch"}, "U": {"kind": "reference", "type": "Bicycle"}},
    "editor": {"roots": ["R"]}})");
  // Each at the object's "type" member, line and column.
  const std::string warnings =
      file + ":3:52: object \"R\": type \"PLMCoreRefrence\" is neither declared under types nor built in (did "
      "you mean \"PLMCoreReference\"?)\n" +
      file + ":3:107: object \"S\": type \"Bicycel\" is neither declared under types nor built in (did you mean "
      "\"Bicycle\"?)\n" +
      file + ":4:52: object \"T\": type \"Sketch\" is neither declared under types nor built in\n";
  // Unknown types are warnings and not errors: the file is still valid, the status is 0, and all 4
  // objects are counted, the three with unknown types included.
  Output validated = Lucompat({"validate", file});
  EXPECT_EQ(validated.status, 0);
  std::string expected = file + ": valid session file (4 objects, entry editor)\n";
  // Puts the prefix before each line of warnings, the newline staying with its line through the +
  // 1. The text has to end in a newline: otherwise find would return npos, next + 1 would wrap to
  // 0 and the loop would start over. validate prints these lines on standard output after its
  // result.
  for (std::size_t at = 0, next; at < warnings.size(); at = next + 1) {
    next = warnings.find('\n', at);
    expected += "warning: " + warnings.substr(at, next - at + 1);
  }
  EXPECT_EQ(validated.out, expected);

  // R is the only root, yet S and T are warned about as well: the warnings cover all objects of
  // the file, not just the scope that is checked.
  Output checked = Lucompat({"check", file, "--json"});
  EXPECT_EQ(checked.status, 1);
  std::string err;
  // The same lines with the tool's name in front, since check sends them to standard error, where
  // other messages of the tool carry it too.
  for (std::size_t at = 0, next; at < warnings.size(); at = next + 1) {
    next = warnings.find('\n', at);
    err += "lucompat: warning: " + warnings.substr(at, next - at + 1);
  }
  // Equality and not a search, so nothing else may reach standard error. Standard output is then
  // parsed as it is, which would throw if a warning had been mixed into the report.
  EXPECT_EQ(checked.err, err);
  // The misspelt root is no reference to the best-so-far test, which then
  // confirms nothing.
  nlohmann::json report = nlohmann::json::parse(checked.out);
  // In the table's er row the same misspelt type is refused as E-RObjFound, but there the host's
  // process_any_minor skips the best-so-far test. Here that test runs, comes earlier in the order
  // and fails first, so its key is the one written.
  EXPECT_EQ(report["key"], "ErrorMsg.NOTBSFObjFound");
  // The failure has no culprit to name, since no object was found outdated; the note carries the
  // reason instead. Without it the refusal would look unexplained to someone whose real mistake is
  // the type name.
  EXPECT_EQ(report["explanation"]["NOTBSFObjFound"]["note"],
            "no reference or representation reference of the scope was examined, so nothing confirmed a best-so-far "
            "version");
}

}  // namespace
}  // namespace lucompat_tool_test
