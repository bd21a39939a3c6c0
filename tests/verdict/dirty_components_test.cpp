// Unsaved-change detection: the walk, its stop, and the status table.
#include "verdict_fixture.h"

namespace lucompat_test::verdict {
namespace {

using DirtyComponentsTest = VerdictTest;

// Runs DetectDirtyComponents over lists that fail, stop early or reach the end. For each it checks
// the result, the output byte, the trace and which components had their status read, so that a
// walk going too far is caught even when its answer is right.
TEST_F(DirtyComponentsTest, WalkStopsAtTheFirstUnsavedComponent) {
  struct Case {
    const char* name;
    SessionSetup setup;
    std::vector<hostsim::Link> components;
    HRESULT result;
    int dirty;  // the byte after the call; preset to 7
    Lines trace;
    std::vector<std::string> statuses_read;  // GetTodoStatus asked on these only
  };
  const Case cases[] = {
      {"empty list", [](hostsim::SessionBuilder&) {}, {}, E_INVALIDARG, 7, {kDirtyEnter, kNoComponents}, {}},
      {"no save scope",
       [](hostsim::SessionBuilder& sb) {
         sb.Reference("A");
         // A missing save scope gives the same result and trace as an empty list, and in both
         // cases the byte keeps its preset 7.
         sb.Host().save_scope = false;
       },
       {"A"},
       E_INVALIDARG,
       7,
       {kDirtyEnter, kNoComponents},
       {}},
      {"second of three unsaved",
       [](hostsim::SessionBuilder& sb) {
         sb.Reference("A");
         sb.Reference("B").Status(VEXPLMLogStatusModified);
         // C is unsaved as well, but B has already settled the answer, so C must be missing from
         // the statuses read.
         sb.Reference("C").Status(VEXPLMLogStatusCreated);
       },
       {"A", "B", "C"},
       S_OK,
       1,
       {kDirtyEnter, Status("Null"), Status("Modified"), kUnsaved},
       {"A", "B"}},
      {"nothing yields an id",
       [](hostsim::SessionBuilder& sb) {
         sb.Reference("A").Fail("ComponentId");
         // B is deleted, but without a component id its status cannot be asked for. Such elements
         // are passed over, and the walk ends with S_OK and a byte of 0.
         sb.Reference("B").Status(VEXPLMLogStatusDeleted).Fail("ComponentId");
       },
       {hostsim::kNull, "A", "B"},
       S_OK,
       0,
       {kDirtyEnter, kAllSaved},
       {}},
      {"unreadable status counts as saved",
       [](hostsim::SessionBuilder& sb) {
         // Both components are asked, but neither the failed read nor the unlisted value 4 leaves
         // a status line or stops the walk.
         sb.Reference("A").Status(VEXPLMLogStatusDeleted).Fail("GetTodoStatus");
         sb.Reference("B").Status(4);
       },
       {"A", "B"},
       S_OK,
       0,
       {kDirtyEnter, kAllSaved},
       {"A", "B"}},
      {"deleted after a null element",
       [](hostsim::SessionBuilder& sb) { sb.Reference("A").Status(VEXPLMLogStatusDeleted); },
       {hostsim::kNull, "A"},
       S_OK,
       1,
       {kDirtyEnter, Status("Deleted"), kUnsaved},
       {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(c.setup);
    const VEXListPtrVEXBaseUnknown& components = Components(c.components);
    // 7 is neither answer, so a byte left untouched can be told from a written 0 or 1.
    unsigned char dirty = 7;
    EXPECT_EQ(e.DetectDirtyComponents(components, dirty), c.result);
    EXPECT_EQ(dirty, c.dirty);
    EXPECT_EQ(TakeTrace(), c.trace);
    std::vector<std::string> read;
    for (const hostsim::Session::Call& call : session->calls())
      if (hostsim::OpName(call.key) == "GetTodoStatus") read.emplace_back(call.object);
    EXPECT_EQ(read, c.statuses_read);
    // No component id or unlocker may outlive the call, including when the walk stops early or the
    // call fails.
    EXPECT_EQ(session->Values(hostsim::Session::Value::ComponentId).live, 0u);
    EXPECT_EQ(session->Values(hostsim::Session::Value::Unlocker).live, 0u);
    ExpectBalancedAfterDestroy();
  }
}

// One component id per position, made before the element is looked at and
// dropped before the next position, also for a null element.
TEST_F(DirtyComponentsTest, ComponentIdPerPositionAlsoForNullElements) {
  LuCompatibilityIntCmdEngine& e = Restart([](hostsim::SessionBuilder& sb) {
    sb.Reference("A");
    sb.Reference("B").Status(VEXPLMLogStatusModified);
  });
  // Switched on after Restart, so the list below starts with the call's own first step.
  session->RecordLifetimes(true);
  VEXListPtrVEXBaseUnknown& components = Components({hostsim::kNull, "A", hostsim::kNull, "B"});
  unsigned char dirty = 0;
  EXPECT_EQ(e.DetectDirtyComponents(components, dirty), S_OK);
  EXPECT_EQ(dirty, 1);
  // The unlocker is made before the save scope is fetched and dropped after the last component id,
  // so it covers the whole walk. A null position shows only a make and a drop, while A and B have
  // their id and status calls in between.
  EXPECT_EQ(session->lifetimes(),
            (std::vector<std::string>{"GetFrame", "GetCurrentWorkshop", "MakeUnlocker@0", "make unlocker 0",
                                      "GetSaveScope", "make component id", "drop component id", "make component id",
                                      "ComponentId A", "GetTodoStatus A", "drop component id", "make component id",
                                      "drop component id", "make component id", "ComponentId B", "GetTodoStatus B",
                                      "drop component id", "drop unlocker", "drop string \"UNIWorkshop\""}));
  ExpectBalancedAfterDestroy();
}

// Asks IsDirty directly about one component. Only 1, 2 and 3 count as unsaved; -1 and 0 are traced
// by name but answer 0, and other values answer 0 without a trace line.
TEST_F(DirtyComponentsTest, StatusTable) {
  struct Case {
    int status;
    // The status call succeeds without storing a value. The set status 2 is then not seen: the
    // trace shows Error, as for -1, and the answer is 0.
    bool unwritten;
    // The status call itself fails, which answers 0 and, unlike the unwritten case, leaves no
    // trace line.
    bool fails;
    unsigned char answer;
    Lines trace;
  };
  const Case cases[] = {
      {3, false, false, 1, {Status("Deleted")}},
      {1, false, false, 1, {Status("Created")}},
      {2, false, false, 1, {Status("Modified")}},
      {-1, false, false, 0, {Status("Error")}},
      {0, false, false, 0, {Status("Null")}},
      {4, false, false, 0, {}},
      {-2, false, false, 0, {}},
      {2, true, false, 0, {Status("Error")}},
      {2, false, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << (c.unwritten ? " unwritten" : "")
                                    << (c.fails ? " failing" : ""));
    LuCompatibilityIntCmdEngine& e = Restart([&](hostsim::SessionBuilder& sb) {
      hostsim::ObjectBuilder a = sb.Reference("A").Status(c.status);
      if (c.unwritten) a.StatusUnwritten();
      if (c.fails) a.Fail("GetTodoStatus");
    });
    VEXComponentId id;
    // An assertion that ends the test, because IsDirty needs a filled id for its answer to mean
    // anything.
    ASSERT_EQ(VEXComponentId::Get(session->Component("A"), id), S_OK);
    EXPECT_EQ(e.IsDirty(id), c.answer);
    EXPECT_EQ(TakeTrace(), c.trace);
    ExpectBalancedAfterDestroy();
  }
}

// Mode 0 is used only when there is a frame and its workshop is "UNIWorkshop". Another workshop,
// or no frame at all, gives mode 1.
TEST_F(DirtyComponentsTest, UnlockerModeFollowsTheWorkshop) {
  struct Case {
    bool frame;
    const char* workshop;
    int mode;
  };
  for (const Case& c : {Case{true, "UNIWorkshop", 0}, Case{true, "Assembly", 1}, Case{false, "UNIWorkshop", 1}}) {
    SCOPED_TRACE(c.workshop);
    LuCompatibilityIntCmdEngine& e = Restart([&](hostsim::SessionBuilder& sb) {
      sb.Reference("A").Status(VEXPLMLogStatusModified);
      sb.Host().frame = c.frame;
      sb.Host().workshop = c.workshop;
    });
    const VEXListPtrVEXBaseUnknown& components = Components({"A"});
    unsigned char dirty = 0;
    EXPECT_EQ(e.DetectDirtyComponents(components, dirty), S_OK);
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(session->unlocker_modes(), std::vector<int>{c.mode});
    // The unlocker is up before the save scope is asked for.
    std::vector<std::string> order;
    // Every recorded call is kept, unfiltered, so an extra or reordered call fails the comparison
    // too.
    for (const hostsim::Session::Call& call : session->calls()) order.push_back(hostsim::OpName(call.key));
    std::vector<std::string> expected;
    // Without a frame the workshop is not asked for, so the name set in the third row has no
    // effect on the mode.
    if (c.frame)
      expected = {"GetFrame", "GetCurrentWorkshop"};
    else
      expected = {"GetFrame"};
    // The mode is part of the operation's key, so this checks the chosen mode as well as its place
    // in the order.
    expected.insert(expected.end(), {hostsim::OpName({hostsim::Op::MakeUnlocker, c.mode}), "GetSaveScope",
                                     "ComponentId", "GetTodoStatus"});
    EXPECT_EQ(order, expected);
    // The mode affects only the unlocker; the walk and its verdict are the same in all three rows.
    EXPECT_EQ(TakeTrace(), (Lines{kDirtyEnter, Status("Modified"), kUnsaved}));
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test::verdict
