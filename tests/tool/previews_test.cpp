// What the tests the chain stopped before would find, and what the tests find
// on the objects the check never saw: the engine's own test methods, run on
// the check's lists in a session of their own.
#include <gtest/gtest.h>

#include <string>

#include "nlohmann/json.hpp"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// A bike with an unsaved brake deep in the rear assembly and a chain that is
// not the best-so-far version; the brake lies in a workspace when `workspace`.
std::string Bike(const std::string& brake) {
  return R"({"format":"lucompat-session/1","objects":{"Bike":{"kind":"reference","children":["FrontI","RearI"]},)"
         R"("FrontI":{"kind":"instance","of":"Chain"},"Chain":{"kind":"reference","bsf":false},)"
         R"("RearI":{"kind":"instance","of":"RearAsm"},"RearAsm":{"kind":"reference","children":["BrakeI"]},)"
         R"("BrakeI":{"kind":"instance","of":"Brake"},"Brake":{"kind":"reference")" +
         brake + R"(}},"editor":{"roots":["Bike"]}})";
}

// Two, three and four failing tests: the exact explanation, the key's test
// as it ran and the others as previews.
TEST(Previews, EveryFailingTestInOneRun) {
  const std::string may_differ =
      "the file's call-numbered faults (host.fail_calls) number the calls of a whole check and were left out of "
      "this preview, which may differ";
  struct Case {
    const char* name;
    std::string session;
    std::string explanation;
  } cases[] = {
      {"two", Bike(R"(,"status":"modified")"),
       R"j({"NeedSave":{"ran":true,"failed":true,"ids":["Brake"],"reasons":["unsaved, status modified"],"paths":[["Bike","RearI","RearAsm","BrakeI","Brake"]],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["Chain"],"reasons":["not the best-so-far minor version"],"paths":[["Bike","FrontI","Chain"]],"host_answer":null,"note":null},"DWSObjFound":{"ran":false,"failed":false,"would_fail":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":null},"E-RObjFound":{"ran":false,"failed":false,"would_fail":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j"},
      {"three", Bike(R"(,"status":"modified","workspace":"WS1")"),
       R"j({"NeedSave":{"ran":true,"failed":true,"ids":["Brake"],"reasons":["unsaved, status modified"],"paths":[["Bike","RearI","RearAsm","BrakeI","Brake"]],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["Chain"],"reasons":["not the best-so-far minor version"],"paths":[["Bike","FrontI","Chain"]],"host_answer":null,"note":null},"DWSObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["Brake"],"reasons":["in design workspace WS1"],"paths":[["Bike","RearI","RearAsm","BrakeI","Brake"]],"host_answer":"IsAttachedToWorkspace@1: the components are spread over the reference and design workspace WS1","note":null},"E-RObjFound":{"ran":false,"failed":false,"would_fail":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":null}})j"},
      {"four",
       R"({"format":"lucompat-session/1","entry":"ids","types":{"Sketch":null},"objects":{"S1":{"kind":"reference","type":"Sketch","status":"created","workspace":"WS1"},"S2":{"kind":"reference","type":"Sketch","bsf":false}},"ids":["S1","S2"]})",
       R"j({"NeedSave":{"ran":true,"failed":true,"ids":["S1"],"reasons":["unsaved, status created"],"paths":[["S1"]],"host_answer":null,"note":null},"NOTBSFObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":"no reference or representation reference of the scope was examined, so nothing confirmed a best-so-far version"},"DWSObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["S1"],"reasons":["in design workspace WS1"],"paths":[["S1"]],"host_answer":"IsAttachedToWorkspace@1: the components are spread over the reference and design workspace WS1","note":null},"E-RObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["S1","S2"],"reasons":["type Sketch is not a PLM core kind","type Sketch is not a PLM core kind"],"paths":[["S1"],["S2"]],"host_answer":null,"note":null}})j"},
      // The representation-only test ran and wrote the key; the rest are
      // previews, and the file's call-numbered fault makes them say they
      // may differ.
      {"only_rep",
       R"({"format":"lucompat-session/1","rep_only":true,"host":{"fail_calls":[{"call":1000}]},"objects":{"Q":{"kind":"rep_reference","extension":"VEXPart","status":"modified","bsf":false}},"editor":{"roots":["Q"]}})",
       R"j({"OnlyRepInSession":{"ran":true,"failed":true,"ids":["Q"],"reasons":["only a VEXPart representation"],"paths":[["Q"]],"host_answer":null,"note":null},"NeedSave":{"ran":false,"failed":false,"would_fail":true,"ids":["Q"],"reasons":["unsaved, status modified"],"paths":[["Q"]],"host_answer":null,"note":")j" +
           may_differ +
           R"j("},"NOTBSFObjFound":{"ran":false,"failed":false,"would_fail":true,"ids":["Q"],"reasons":["not the best-so-far minor version"],"paths":[["Q"]],"host_answer":null,"note":")j" +
           may_differ +
           R"j("},"DWSObjFound":{"ran":false,"failed":false,"would_fail":false,"ids":[],"reasons":[],"paths":[],"host_answer":"IsAttachedToWorkspace@1: every component belongs to the reference","note":")j" +
           may_differ +
           R"j("},"E-RObjFound":{"ran":false,"failed":false,"would_fail":false,"ids":[],"reasons":[],"paths":[],"host_answer":null,"note":")j" +
           may_differ + R"j("}})j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Output run = Lucompat({"check", TempFile(std::string(c.name) + ".json", c.session), "--json"});
    EXPECT_EQ(run.status, 1);
    nlohmann::ordered_json report = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    EXPECT_EQ(report["explanation"].dump(), c.explanation);
  }
}

// A preview finds what the chain finds once the culprits before it are
// mended: saving the brake makes the best-so-far test write the key, with
// the culprit the preview named.
TEST(Previews, APreviewIsWhatTheChainFindsOnceEarlierCulpritsAreMended) {
  auto explanation = [](const std::string& session) {
    Output run = Lucompat({"check", TempFile("bike.json", session), "--json"});
    return nlohmann::ordered_json::parse(run.out)["explanation"];
  };
  nlohmann::ordered_json preview = explanation(Bike(R"(,"status":"modified")"))["NOTBSFObjFound"];
  nlohmann::ordered_json ran = explanation(Bike(""))["NOTBSFObjFound"];
  EXPECT_EQ(ran["failed"], true);
  for (const char* part : {"ids", "reasons", "paths", "host_answer", "note"})
    EXPECT_EQ(preview[part], ran[part]) << part;
}

// One `check --why` names both problems of the bike, each with its path; the
// summary gives one line per further test that would fail.
TEST(Previews, SummaryAndWhyNameEveryProblem) {
  const std::string file = TempFile("bike.json", Bike(R"(,"status":"modified")"));
  Output summary = Lucompat({"check", file});
  EXPECT_EQ(summary.status, 1);
  EXPECT_EQ(summary.out,
            "Export refused: ErrorMsg.NeedSave (the scope has unsaved changes: save them first).\n"
            "culprits:       Bike > RearI > RearAsm > BrakeI > Brake (unsaved, status modified)\n"
            "would also fail: ErrorMsg.NOTBSFObjFound: Bike > FrontI > Chain (not the best-so-far minor version)\n"
            "entry:          editor, result 0 (S_OK)\n"
            "identificators: Bike, FrontI, Chain, RearI, RearAsm, BrakeI, Brake\n"
            "references:     balanced\n");
  Output why = Lucompat({"check", file, "--why"});
  EXPECT_EQ(why.status, 1);
  const std::string tests = why.out.substr(why.out.find("why:"));
  EXPECT_EQ(tests,
            "why:            the verdict tests in order, and what those the chain stopped before would find\n"
            "  NeedSave: failed, wrote the key\n"
            "    Bike > RearI > RearAsm > BrakeI > Brake: unsaved, status modified\n"
            "  NOTBSFObjFound: did not run; would fail\n"
            "    Bike > FrontI > Chain: not the best-so-far minor version\n"
            "  DWSObjFound: did not run; would pass\n"
            "    the host said: every component belongs to the reference\n"
            "  E-RObjFound: did not run; would pass\n"
            "unchecked:      every object of the scope reached the verdict list\n");
}

// An unsaved object behind a cycle that the check never saw: the export is
// allowed, and the banner (amber, not green) and the JSON say what the tests
// find on it.
TEST(Previews, AllowedOverAnUncheckedUnsavedObject) {
  const std::string cycle = Source("examples/cycle.json");
  Output plain = Lucompat({"check", cycle});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n') + 1),
            "Export allowed: No_Err (every test passed), but 1 object never checked has unsaved changes: Frame.\n");
  Output coloured = Lucompat({"check", cycle, "--color", "always"});
  EXPECT_EQ(coloured.out.rfind("\033[1;33mExport allowed\033[0m: No_Err", 0), 0u) << coloured.out;
  EXPECT_EQ(Lucompat({"check", Source("examples/exportable.json"), "--color", "always"})
                .out.rfind("\033[1;32mExport allowed\033[0m: No_Err (every test passed).\n", 0),
            0u);

  Output json = Lucompat({"check", cycle, "--json"});
  EXPECT_EQ(
      nlohmann::ordered_json::parse(json.out)["unchecked"].dump(),
      R"j([{"id":"Frame1","path":["Bike","Frame1"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":[],"would_fail_reasons":[]},{"id":"Frame","path":["Bike","Frame1","Frame"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":["NeedSave"],"would_fail_reasons":["unsaved, status modified"]},{"id":"Bike1","path":["Bike","Frame1","Frame","Bike1"],"reason":"a cycle below Bike: the root was opened instead, and the opening loaded only Bike","would_fail":[],"would_fail_reasons":[]}])j");
}

}  // namespace
}  // namespace lucompat_tool_test
