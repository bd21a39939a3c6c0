// The verdict: order of the tests, where it stops, and the key it writes.
#include "verdict_fixture.h"

namespace lucompat_test::verdict {
namespace {

// One row of the table that two tests run, once with tracing on and once with it off. The setup
// builds the whole session and so has to call Base itself. The held names go to the engine at
// Restart, apart from the component list that CheckObjects walks, and the two may differ.
struct Case {
  const char* name;
  SessionSetup setup;
  std::vector<hostsim::Link> components;
  std::vector<std::string> held;
  // Passed as the third argument; 1 switches on the test for representations only, which comes
  // before every other test.
  unsigned char rep_only;
  // S_OK also when the verdict is negative. The refusal is told by the key alone, and E_FAIL
  // appears only where no verdict could be reached.
  HRESULT result;
  // Stays at "sentinel" when the call is expected to leave the caller's string unwritten.
  std::string key;
  Lines trace;
};

// Every case has a saved, best-so-far reference "R", a document "D" and two
// saved "VEXPart" representation references "P1", "P2".
void Base(hostsim::SessionBuilder& sb) {
  sb.Reference("R");
  sb.Document("D");
  sb.RepReference("P1").Extension("VEXPart");
  sb.RepReference("P2").Extension("VEXPart");
}

// Trace of a run that passes the save and best-so-far tests and arrives at the workspace test. It
// holds a single IsBsf(1), so it fits only lists in which exactly one element is asked; rows with
// two spell their lines out. The argument supplies one status line per component read.
Lines PassedUpToWorkspace(std::initializer_list<TraceLine> dirty) {
  Lines lines{kCheck, kCheck, kDirtyEnter};
  lines.insert(lines.end(), dirty);
  lines.insert(lines.end(), {kAllSaved, kSaved, kBsfEnter, IsBsf(1), kBsfLeave, kNoNonBsf});
  return lines;
}

// Each trace also proves the order of the tests: a row that is refused ends at the refusing test,
// with no line from a later one.
const Case kCases[] = {
    {"representations only, switch on",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // P2 is unsaved, yet the key names the representations. The trace has no kDirtyEnter, so
       // this test stops the run before any status is read.
       sb.Object("P2").Status(VEXPLMLogStatusModified);
     },
     {"P1", "P2"},
     {"P1", "P2"},
     1,
     S_OK,
     "ErrorMsg.OnlyRepInSession",
     {kCheck, kNeedsSave}},
    {"representations only, switch off",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // The same list with the switch off gets as far as the save test. P1 reads Null, P2 reads
       // Modified, and the walk ends there, so P2's workspace never shows in the key.
       sb.Object("P2").Status(VEXPLMLogStatusModified).Workspace("W");
     },
     {"P1", "P2"},
     {"P1", "P2"},
     0,
     S_OK,
     "ErrorMsg.NeedSave",
     {kCheck, kCheck, kDirtyEnter, Status("Null"), Status("Modified"), kUnsaved, kNeedsSave}},
    {"one representation of another extension",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // One element with an extension other than "VEXPart" is enough to get past the
       // representations-only test, even though both are representations. In CoreTypeTest(2, 2)
       // the first number is the held objects and the second those of a core kind.
       sb.RepReference("P3").Extension("VEXProduct");
     },
     {"P1", "P3"},
     {"P1", "P3"},
     1,
     S_OK,
     "No_Err",
     Concat({{kCheck, kCheck, kDirtyEnter, Status("Null"), Status("Null"), kAllSaved, kSaved, kBsfEnter, IsBsf(1),
              IsBsf(1), kBsfLeave, kNoNonBsf, kDwsAllReference, kNoDws},
             CoreTypeTest(2, 2),
             {kNoEr}})},
    {"a reference among representations",
     Base,
     {"P1", "R"},
     {"P1", "R"},
     1,
     S_OK,
     "No_Err",
     Concat({{kCheck, kCheck, kDirtyEnter, Status("Null"), Status("Null"), kAllSaved, kSaved, kBsfEnter, IsBsf(1),
              IsBsf(1), kBsfLeave, kNoNonBsf, kDwsAllReference, kNoDws},
             CoreTypeTest(2, 2),
             {kNoEr}})},
    {"nothing that yields a type, switch on",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // A null, an element without identificator and one whose type cannot be read do not count
       // against "representations only", so the list is refused like P1 and P2. An empty list
       // behaves differently: the next row passes this test, skips the dirty walk and is refused
       // by the best-so-far test.
       sb.Reference("N").NoIdentificator();
       sb.Reference("T").Fail("GetAdpType");
     },
     {hostsim::kNull, "N", "T"},
     {},
     1,
     S_OK,
     "ErrorMsg.OnlyRepInSession",
     {kCheck, kNeedsSave}},
    {"empty list, switch on",
     Base,
     {},
     {"R"},
     1,
     S_OK,
     "ErrorMsg.NOTBSFObjFound",
     {kCheck, kCheck, kSaved, kBsfEnter, kBsfLeave, kNeedsSave}},
    {"unsaved changes cannot be detected",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // Without a save scope the detection itself fails. CheckObjects turns that into E_FAIL and
       // leaves the key alone, so a caller must look at the result before the key.
       sb.Host().save_scope = false;
     },
     {"R"},
     {"R"},
     0,
     E_FAIL,
     "sentinel",
     {kCheck, kCheck, kDirtyEnter, kNoComponents, kNoRoot}},
    {"a minor version that is not the best so far",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // R answers 1 and M answers 0, and that one negative answer decides the key.
       sb.Reference("M").Bsf(false);
     },
     {"R", "M"},
     {"R", "M"},
     0,
     S_OK,
     "ErrorMsg.NOTBSFObjFound",
     {kCheck, kCheck, kDirtyEnter, Status("Null"), Status("Null"), kAllSaved, kSaved, kBsfEnter, IsBsf(1), IsBsf(0),
      kBsfLeave, kNeedsSave}},
    {"any minor version processed",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       sb.Reference("M").Bsf(false);
       // M would be refused as in the row above. With this setting kAnyMinor takes the place of
       // the whole best-so-far walk, and the run goes on to the workspace and core-type tests.
       sb.Host().process_any_minor = true;
     },
     {"M"},
     {"M"},
     0,
     S_OK,
     "No_Err",
     Concat({{kCheck, kCheck, kDirtyEnter, Status("Null"), kAllSaved, kSaved, kAnyMinor, kNoNonBsf, kDwsAllReference,
              kNoDws},
             CoreTypeTest(1, 1),
             {kNoEr}})},
    {"data in a design workspace",
     [](hostsim::SessionBuilder& sb) {
       Base(sb);
       // R is saved and best so far, so the workspace test is the first to object, and no
       // core-type line follows.
       sb.Object("R").Workspace("W");
     },
     {"R"},
     {"R"},
     0,
     S_OK,
     "ErrorMsg.DWSObjFound",
     Concat({PassedUpToWorkspace({Status("Null")}), {kDwsAllWorkspace, kDwsFound}})},
    {"nothing of a core kind held",
     Base,
     {"R"},
     {"D"},
     0,
     S_OK,
     "ErrorMsg.E-RObjFound",
     Concat({PassedUpToWorkspace({Status("Null")}), {kDwsAllReference, kNoDws}, CoreTypeTest(1, 0), {kErFound}})},
    {"nothing held",
     Base,
     {"R"},
     {},
     0,
     S_OK,
     "No_Err",
     Concat({PassedUpToWorkspace({Status("Null")}), {kNoDws, kNoCoreInput, kNoEr}})},
    {"every test passes",
     Base,
     {"R"},
     {"R", "D"},
     0,
     S_OK,
     "No_Err",
     Concat({PassedUpToWorkspace({Status("Null")}), {kDwsAllReference, kNoDws}, CoreTypeTest(2, 1), {kNoEr}})},
};

using CheckObjectsTest = VerdictTest;

TEST_F(CheckObjectsTest, KeysAndStops) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(c.setup, c.held);
    VEXListPtrVEXBaseUnknown& components = Components(c.components);
    VEXUnicodeString key("sentinel");
    EXPECT_EQ(e.CheckObjects(components, key, c.rep_only), c.result);
    EXPECT_EQ(hostsim::Text(key), c.key);
    EXPECT_EQ(TakeTrace(), c.trace);
    // The verdict must leave the caller's list at its original length.
    EXPECT_EQ(components.Size(), static_cast<int>(c.components.size()));
    ExpectBalancedAfterDestroy();
  }
}

TEST_F(CheckObjectsTest, StopsLookAtNothingFurther) {
  // Unsaved changes in data that also lies in a workspace: neither the
  // versioning nor the workspace service is asked.
  LuCompatibilityIntCmdEngine& e = Restart(
      [](hostsim::SessionBuilder& sb) {
        Base(sb);
        // R would fail the save, best-so-far and workspace tests at once, so the key shows which
        // one comes first.
        sb.Object("R").Status(VEXPLMLogStatusCreated).Workspace("W").Bsf(false);
      },
      {"R"});
  VEXListPtrVEXBaseUnknown& components = Components({"R"});
  VEXUnicodeString key("");
  EXPECT_EQ(e.CheckObjects(components, key, 0), S_OK);
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.NeedSave");
  EXPECT_EQ(session->CountCalls("CheckIsBestSoFar"), 0u);
  // The operation is recorded under two keys, so both counts are added to cover either form of the
  // question.
  EXPECT_EQ(session->CountCalls("IsAttachedToWorkspace@1") + session->CountCalls("IsAttachedToWorkspace@0"), 0u);
  ExpectBalancedAfterDestroy();

  // Any minor version processed: the versioning service is not asked.
  LuCompatibilityIntCmdEngine& f = Restart(
      [](hostsim::SessionBuilder& sb) {
        Base(sb);
        sb.Host().process_any_minor = true;
      },
      {"R"});
  VEXListPtrVEXBaseUnknown& reference = Components({"R"});
  // The key still holds "ErrorMsg.NeedSave" from the first run, so reading "No_Err" afterwards
  // proves that a pass is written too.
  EXPECT_EQ(f.CheckObjects(reference, key, 0), S_OK);
  EXPECT_EQ(hostsim::Text(key), "No_Err");
  EXPECT_EQ(session->CountCalls("CheckIsBestSoFar"), 0u);
  EXPECT_EQ(session->CountCalls("GetBSFMinors"), 0u);
  ExpectBalancedAfterDestroy();
}

TEST_F(CheckObjectsTest, InactiveChannelChangesNeitherKeyNorResult) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(
        [&](hostsim::SessionBuilder& sb) {
          c.setup(sb);
          // Set after the row's own setup, so that no row can switch the channel back on.
          sb.Host().trace = false;
        },
        c.held);
    VEXListPtrVEXBaseUnknown& components = Components(c.components);
    VEXUnicodeString key("sentinel");
    EXPECT_EQ(e.CheckObjects(components, key, c.rep_only), c.result);
    EXPECT_EQ(hostsim::Text(key), c.key);
    EXPECT_TRUE(trace().empty());
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test::verdict
