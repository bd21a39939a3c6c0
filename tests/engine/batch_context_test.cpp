// Filling the identificator list from PLM ids and the batch context hand-off.
#include <optional>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

// The host's lists count from 1, hence the loop bounds. A null element becomes "<null>", so it
// still takes up a place in the comparison.
std::vector<std::string> Names(const hostsim::Session& session, const VEXListPtrVEXIAdpPLMIdentificator& list) {
  std::vector<std::string> names;
  for (int i = 1; i <= list.Size(); ++i) names.push_back(list[i] ? session.NameOf(list[i]) : "<null>");
  return names;
}

using BatchContextTest = EngineTest;

// Three calls build up one list. The first adds I, the empty one adds nothing yet succeeds, and
// the last adds R, I, R: "missing" and N are skipped without an error or a trace line, and the
// repeated R is kept.
TEST_F(BatchContextTest, IdsWithAnIdentificatorAreAppendedAfterWhatIsThere) {
  b.Reference("R");
  b.Instance("I").Of("R");
  b.Reference("N").NoIdentificator();
  LuCompatibilityIntCmdEngine& e = Start();
  VEXListValVEXPLMID first;
  session->AppendIds(first, {"I"});
  VEXListValVEXPLMID second;
  session->AppendIds(second, {"R", "missing", "N", "I", "R"});
  VEXListValVEXPLMID none;
  EXPECT_EQ(e.SetPLMIdsInPLMContext(first), S_OK);
  EXPECT_EQ(e.SetPLMIdsInPLMContext(none), S_OK);
  EXPECT_EQ(e.SetPLMIdsInPLMContext(second), S_OK);
  EXPECT_EQ(Names(*session, lucompat_inspect::Identificators(e)), (std::vector<std::string>{"I", "R", "I", "R"}));
  EXPECT_EQ(session->References("R.identificator"), 2);
  EXPECT_EQ(session->References("I.identificator"), 2);
  EXPECT_EQ(TakeTrace(), Lines{});
  ExpectBalancedAfterDestroy();
}

// One row of the hand-off table: the session's settings and injected faults, then what
// SetPLMContext must return, trace and leave in the context. An empty set_selected injects
// nothing; an empty dws_mode means that the context must not have been given a mode.
struct ContextCase {
  const char* name;
  bool null_context;
  std::vector<std::string> ids;
  int dws_support;
  std::optional<HRESULT> set_selected;  // injected result of SetSelectedObjects
  bool no_manager;                      // GetObjectManager fails
  HRESULT result;
  int set_selected_calls;
  std::vector<std::string> selected;
  std::optional<int> dws_mode;
  Lines trace;
};

// Builds the full expected trace: the opening line with the object count, the lines of the case,
// and the closing line with the result. HandOff(0, E_FAIL, {}) is therefore just the opening and
// closing lines.
Lines HandOff(int objects, HRESULT result, std::initializer_list<TraceLine> middle) {
  Lines lines{
      Enter("LuCompatibilityIntCmdEngine - Set PLM Batch Context with " + std::to_string(objects) + " objects")};
  lines.insert(lines.end(), middle);
  lines.push_back(Leave("LuCompatibilityIntCmdEngine - SetPLMContext returns [" + std::to_string(result) + "] HR \n"));
  return lines;
}

// Expected after any selection result that is not a failure, so S_FALSE has this line too while
// E_INVALIDARG does not.
const TraceLine kOk = Log("LuCompatibilityIntCmdEngine - Set PLM Batch Context OK");
TraceLine FilterEnter(int n) {
  return Enter("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are " + std::to_string(n) + " PLMIds in input");
}
TraceLine FilterLeave(int kept, int n) {
  return Leave("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [" + std::to_string(kept) + "/" +
               std::to_string(n) + "] core types");
}

// The mode is expected only with the switch on, a context and an object manager. It is set even
// when the hand-off then fails, as for the empty list with the switch on, and a missing manager
// does not make the hand-off fail. A selection with nothing kept is still made, with an empty
// list.
TEST_F(BatchContextTest, HandOffTable) {
  const ContextCase cases[] = {
      {"null context",
       true,
       {"R"},
       1,
       {},
       false,
       E_FAIL,
       0,
       {},
       {},
       HandOff(1, E_FAIL, {Error("LuCompatibilityIntCmdEngine - No Context")})},
      {"empty list, switch off", false, {}, 0, {}, false, E_FAIL, 0, {}, {}, HandOff(0, E_FAIL, {})},
      {"empty list, switch on", false, {}, 1, {}, false, E_FAIL, 0, {}, 1, HandOff(0, E_FAIL, {})},
      {"core subset",
       false,
       {"D", "R", "I", "R"},
       0,
       {},
       false,
       S_OK,
       1,
       {"R", "I", "R"},
       {},
       HandOff(4, S_OK, {FilterEnter(4), FilterLeave(3, 4), kOk})},
      {"nothing of a core kind",
       false,
       {"D"},
       1,
       {},
       false,
       S_OK,
       1,
       {},
       1,
       HandOff(1, S_OK, {FilterEnter(1), FilterLeave(0, 1), kOk})},
      {"selection fails",
       false,
       {"R"},
       1,
       E_INVALIDARG,
       false,
       E_INVALIDARG,
       1,
       {},
       1,
       HandOff(1, E_INVALIDARG, {FilterEnter(1), FilterLeave(1, 1)})},
      {"positive selection result",
       false,
       {"R"},
       0,
       S_FALSE,
       false,
       S_FALSE,
       1,
       {"R"},
       {},
       HandOff(1, S_FALSE, {FilterEnter(1), FilterLeave(1, 1), kOk})},
      {"no object manager",
       false,
       {"R"},
       1,
       {},
       true,
       S_OK,
       1,
       {"R"},
       {},
       HandOff(1, S_OK, {FilterEnter(1), FilterLeave(1, 1), kOk})},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.name);
    b.Reference("R");
    b.Instance("I").Of("R");
    b.Document("D");
    b.Host().dws_support = c.dws_support;
    if (c.set_selected) b.Result("SetSelectedObjects", *c.set_selected);
    if (c.no_manager) b.Fail("GetObjectManager");
    // From the second case on, the session of the case before is still held here and has to be
    // uninstalled before Start makes the next one.
    if (session) session->Uninstall();
    LuCompatibilityIntCmdEngine& e = Start();
    VEXListValVEXPLMID ids;
    session->AppendIds(ids, c.ids);
    e.SetPLMIdsInPLMContext(ids);
    // Recording starts after the identificators are filled in, so the call count below covers the
    // hand-off alone.
    session->RecordCalls(true);
    hostsim::BatchContext context;

    EXPECT_EQ(e.SetPLMContext(c.null_context ? nullptr : &context), c.result);
    EXPECT_EQ(TakeTrace(), c.trace);
    EXPECT_EQ(context.set_selected_calls(), c.set_selected_calls);
    // Without a selection call there is no selection or mode to compare.
    if (c.set_selected_calls > 0) {
      EXPECT_EQ(context.selected(), c.selected);
      EXPECT_EQ(context.last_selection_mode(), 0);
    }
    EXPECT_EQ(context.dws_mode(), c.dws_mode);
    // The switch is asked once for each hand-off with a context, even for an empty list; a null
    // context ends the hand-off before that.
    EXPECT_EQ(session->CountCalls("IsVEXQRT_DWSSuppActive"), c.null_context ? 0u : 1u);
    EXPECT_EQ(session->Values(hostsim::Session::Value::BatchObject).live, 0u);
    // The engine keeps its identificators for a second hand-off.
    EXPECT_EQ(lucompat_inspect::Identificators(e).Size(), static_cast<int>(c.ids.size()));
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test
