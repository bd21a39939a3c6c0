// The design-workspace membership test: which modes are asked and how the
// answer follows from the in-reference list.
#include <optional>

#include "verdict_fixture.h"

namespace lucompat_test::verdict {
namespace {

// One row of the table. Rows are initialised by position, so moving or inserting a field means
// changing every row.
struct Case {
  const char* name;
  std::vector<std::string> held;
  bool occurrence_mode;
  // When empty, nothing is injected and the session's own answer stands. S_FALSE is a success
  // code, yet the rows expect it in mode 1 to lead to a second call, while in mode 0 it settles
  // the matter.
  std::optional<HRESULT> first;   // injected result of the mode 1 call
  std::optional<HRESULT> second;  // injected result of the mode 0 call
  int dws_support;
  // Expected return value: 1 for a mix, or for workspace objects without support. It is 0
  // otherwise, also when no mode gives a usable answer.
  unsigned char answer;
  Lines trace;
  std::vector<std::string> asked;  // host calls, in order
};

// Example: with A and W1 held and E_FAIL in mode 1, mode 0 is asked next. It finds one of the two
// in the reference, so the row expects kDwsSeveral and 1, and the support query is not made.
const Case kCases[] = {
    {"nothing held", {}, false, {}, {}, 0, 0, {}, {}},
    {"all in the reference", {"A", "B"}, false, {}, {}, 0, 0, {kDwsAllReference}, {"IsAttachedToWorkspace@1"}},
    {"positive first answer is asked again",
     {"A", "B"},
     false,
     S_FALSE,
     {},
     0,
     0,
     {kDwsAllReference},
     {"IsAttachedToWorkspace@1", "IsAttachedToWorkspace@0"}},
    {"failed first answer is asked again",
     {"A", "W1"},
     false,
     E_FAIL,
     {},
     0,
     1,
     {kDwsSeveral},
     {"IsAttachedToWorkspace@1", "IsAttachedToWorkspace@0"}},
    {"positive second answer decides",
     {"W1"},
     false,
     E_FAIL,
     S_FALSE,
     1,
     0,
     {kDwsSupported},
     {"IsAttachedToWorkspace@1", "IsAttachedToWorkspace@0", "IsVEXQRT_DWSSuppActive"}},
    {"both answers fail",
     {"W1"},
     false,
     E_FAIL,
     E_INVALIDARG,
     0,
     0,
     {kDwsUnknown},
     {"IsAttachedToWorkspace@1", "IsAttachedToWorkspace@0"}},
    {"all in workspaces, support on",
     {"W1", "W2"},
     false,
     {},
     {},
     1,
     0,
     {kDwsSupported},
     {"IsAttachedToWorkspace@1", "IsVEXQRT_DWSSuppActive"}},
    {"all in workspaces, support off",
     {"W1", "W2"},
     false,
     {},
     {},
     0,
     1,
     {kDwsAllWorkspace},
     {"IsAttachedToWorkspace@1", "IsVEXQRT_DWSSuppActive"}},
    {"spread over reference and workspaces",
     {"W1", "A", "W2"},
     false,
     {},
     {},
     1,
     1,
     {kDwsSeveral},
     {"IsAttachedToWorkspace@1"}},
    {"occurrence mode asks in mode 0 only",
     {"A", "B"},
     true,
     E_FAIL,
     {},
     0,
     0,
     {kDwsAllReference},
     {"IsAttachedToWorkspace@0"}},
    {"occurrence mode, mode 0 fails", {"A"}, true, {}, E_FAIL, 0, 0, {kDwsUnknown}, {"IsAttachedToWorkspace@0"}},
};

using WorkspaceTest = VerdictTest;

TEST_F(WorkspaceTest, ModesAndRows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(
        [&](hostsim::SessionBuilder& sb) {
          sb.Reference("A");
          sb.Reference("B");
          // W1 and W2 share the workspace W, so the "several" rows come from mixing in a reference
          // object, not from two different workspaces.
          sb.Reference("W1").Workspace("W");
          sb.Reference("W2").Workspace("W");
          sb.Occurrence("O").Instance("I").Reference("A");
          sb.Instance("I").Of("A");
          sb.Host().dws_support = c.dws_support;
          // The key carries the mode after the "@", so each of the two calls can be given its own
          // result.
          if (c.first) sb.Result("IsAttachedToWorkspace@1", *c.first);
          if (c.second) sb.Result("IsAttachedToWorkspace@0", *c.second);
        },
        c.held);
    if (c.occurrence_mode) {
      // Only root expansion sets the flag: navigate a one-occurrence root.
      VEXListPtrVEXIPLMComponent expanded(0);
      e.GetComponentsUnderRoot(session->Component("O"), expanded);
      // Without the flag the row would test the ordinary path. A failure here ends the whole test,
      // later rows included.
      ASSERT_EQ(lucompat_inspect::OccurrenceMode(e), 1);
      // The list counts from 1. The references that came with the expansion are given back here,
      // or the balance check at the end would find them.
      for (int i = 1; i <= expanded.Size(); ++i)
        if (expanded[i] != nullptr) expanded[i]->Release();
      // Drops the calls and trace lines of the expansion, so that only those of the membership
      // test are compared.
      session->ClearCalls();
      ClearTrace();
    }

    EXPECT_EQ(e.CheckIfObjsBelongToDWS(), c.answer);
    EXPECT_EQ(TakeTrace(), c.trace);
    std::vector<std::string> asked;
    for (const hostsim::Session::Call& call : session->calls()) asked.push_back(hostsim::OpName(call.key));
    EXPECT_EQ(asked, c.asked);
    // Checked while the engine still lives: one reference each means the membership test kept none
    // of its own. The next call destroys the engine.
    for (const std::string& held : c.held) EXPECT_EQ(session->References(held + ".identificator"), 1) << held;
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test::verdict
