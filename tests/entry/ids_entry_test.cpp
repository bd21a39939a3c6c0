// The identifier-list entry: which identificators are retained, what reaches
// the verdict, and the references of both.
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "../verdict/verdict_lines.h"
#include "host_fixture.h"

namespace lucompat_test {
namespace {

using namespace lucompat_test::verdict;

// TakeTrace() is compared with these lines by their whole text, so spelling, colons and the
// trailing blank of kNoComponent are part of the expectation. A string tidied here no longer
// matches unless the engine's text changes with it.
const TraceLine kUxEnter =
    Enter("LuCompatibilityIntCmdEngine - CheckObjectsInUX: Check for obejcts from current editor");
const TraceLine kSkipDocument =
    Log("LuCompatibilityIntCmdEngine:CheckObjectsInUX skip object of type <PLMDMTDocument>");
const TraceLine kNoComponent = Log("LuCompatibilityIntCmdEngine:: CheckObjectsInUX - No Component in session ");

// Writes a pointer the way the trace does: upper-case hex, padded with zeros to eight digits and
// not cut when longer. 0x7F12AB becomes "007F12AB", null becomes "00000000". The buffer has room
// for the sixteen digits of a 64-bit address and the terminator.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(p));
  return text;
}

// The verdict's lines when every test passes over `components` best-so-far
// references and `held` identificators of a core kind.
Lines PassingVerdict(int components, int held) {
  // The two counts are separate because an identificator can be retained without its component:
  // components sets the number of status and best-so-far lines, held the counts handed to
  // CoreTypeTest(). R1, X, R3 with X retained is PassingVerdict(2, 3).
  Lines lines{kCheck, kCheck, kDirtyEnter};
  for (int i = 0; i < components; ++i) lines.push_back(Status("Null"));
  lines.insert(lines.end(), {kAllSaved, kSaved, kBsfEnter});
  for (int i = 0; i < components; ++i) lines.push_back(IsBsf(1));
  lines.insert(lines.end(), {kBsfLeave, kNoNonBsf, kDwsAllReference, kNoDws});
  const Lines core = CoreTypeTest(held, held);
  lines.insert(lines.end(), core.begin(), core.end());
  lines.push_back(kNoEr);
  return lines;
}

using SessionSetup = std::function<void(hostsim::SessionBuilder&)>;

// Gives each case a session with the same named objects and turns their names into the addresses
// the trace shows. Added() and SecondLookup() read the current session, so they belong after the
// Restart() of their case.
class IdsEntryTest : public EngineTest {
 protected:
  // "R1", "R3": references with components; "X": a reference whose component
  // neither lookup finds; "Y": one only the second lookup finds; "D1", "D2":
  // documents; "F": a reference whose identificator lookup fails with
  // E_INVALIDARG, "DF" a document whose lookup fails.
  LuCompatibilityIntCmdEngine& Restart(
      std::optional<std::map<std::string, std::string>> env,
      const SessionSetup& more = [](hostsim::SessionBuilder&) {}) {
    // The engine goes first: it still holds the identificators retained by the previous case, and
    // these belong to the session that is uninstalled next.
    DestroyEngine();
    if (session) session->Uninstall();
    b.Reference("R1");
    b.Reference("R3");
    b.Reference("X").Fail("GetPLMCompFromAdpIdentificator").Fail("GetPLMCompInNavTOS");
    b.Reference("Y").Fail("GetPLMCompFromAdpIdentificator");
    b.Document("D1");
    b.Document("D2");
    b.Reference("F").Result("GetAdpIdentificatorFromPLMID", E_INVALIDARG);
    b.Document("DF").Fail("GetAdpIdentificatorFromPLMID");
    // A case without variables gets an empty map, so it does not inherit what the one before set.
    // more() runs once the standard objects are in and can therefore change one of them, as
    // Object("R1").Status() does, or add new ones.
    b.Host().env = env ? std::move(env) : std::map<std::string, std::string>{};
    more(b);
    LuCompatibilityIntCmdEngine& e = Start();
    session->RecordCalls(true);
    return e;
  }

 public:
  TraceLine Added(const std::string& name) const {
    return Log("LuCompatibilityIntCmdEngine:CheckObjectsInUX - <" + Hex(session->Component(name)) +
               "> Component has been added AdpId <" + Hex(session->Identificator(name)) + "> ");
  }
  TraceLine SecondLookup(const std::string& name) const {
    return Log("LuCompatibilityIntCmdEngine::CheckObjectsInUX - call GetPLMCompInNavTOS to retrieve PLM comp <" +
               Hex(name.empty() ? nullptr : session->Component(name)) + ">");
  }
  std::vector<std::string> Held() const {
    std::vector<std::string> names;
    const VEXListPtrVEXIAdpPLMIdentificator& list = lucompat_inspect::Identificators(*engine);
    for (int i = 1; i <= list.Size(); ++i) names.push_back(session->NameOf(list[i]));
    return names;
  }
};

// The presence of the variable decides, not its value: "0" here and the empty string in a later
// case both keep identificators that have no component.
const std::map<std::string, std::string> kRetainAll{{"XKR_ODT_OUT", "0"}};

TEST_F(IdsEntryTest, RetainedIdentificatorsAndVerdict) {
  struct Case {
    const char* name;
    std::optional<std::map<std::string, std::string>> env;
    std::vector<std::string> ids;
    HRESULT result;
    std::string key;
    std::vector<std::string> held;
    // A function rather than a list, because the lines contain addresses of the session that
    // Restart() makes for the case; they are not known while the table is built.
    std::function<Lines(const IdsEntryTest&)> trace;
  };
  const Case cases[] = {
      {"no identifiers",
       {},
       {},
       E_FAIL,
       "sentinel",
       {},
       [](const IdsEntryTest&) {
         return Lines{kUxEnter, kNoComponent};
       }},
      // Nothing reached the verdict, so no key was written: not a success.
      {"documents only",
       {},
       {"D1", "D2"},
       E_FAIL,
       "sentinel",
       {},
       [](const IdsEntryTest&) {
         return Lines{kUxEnter, kSkipDocument, kSkipDocument, kNoComponent};
       }},
      // The lookup comes before the document test: no skip line for "DF".
      {"failed lookup of the last identifier",
       {},
       {"DF", "D1", "F"},
       E_INVALIDARG,
       "sentinel",
       {},
       [](const IdsEntryTest&) {
         // The failed lookups leave no line of their own. The result is the E_INVALIDARG set for
         // "F", the last lookup to fail, and not the E_FAIL of the cases where no lookup of an
         // identificator fails.
         return Lines{kUxEnter, kSkipDocument, kNoComponent};
       }},
      {"second of three has no component",
       {},
       {"R1", "X", "R3"},
       S_OK,
       "No_Err",
       {"R1", "R3"},
       [](const IdsEntryTest& t) {
         return Concat({{kUxEnter, t.Added("R1"), t.SecondLookup(""), t.Added("R3")}, PassingVerdict(2, 2)});
       }},
      {"retain all, second of three has no component",
       kRetainAll,
       {"R1", "X", "R3"},
       S_OK,
       "No_Err",
       {"R1", "X", "R3"},
       [](const IdsEntryTest& t) {
         return Concat({{kUxEnter, t.Added("R1"), t.SecondLookup(""), t.Added("R3")}, PassingVerdict(2, 3)});
       }},
      {"retain all, no component at all",
       std::map<std::string, std::string>{{"XKR_ODT_OUT", ""}},
       {"X", "D1", "X"},
       E_FAIL,
       "sentinel",
       {"X", "X"},
       [](const IdsEntryTest& t) {
         return Lines{kUxEnter, t.SecondLookup(""), kSkipDocument, t.SecondLookup(""), kNoComponent};
       }},
      {"other variables do not count",
       std::map<std::string, std::string>{{"XKR_ODT", "1"}},
       {"X", "R1"},
       S_OK,
       "No_Err",
       {"R1"},
       [](const IdsEntryTest& t) {
         return Concat({{kUxEnter, t.SecondLookup(""), t.Added("R1")}, PassingVerdict(1, 1)});
       }},
      {"found by the second lookup, twice",
       {},
       {"Y", "D2", "Y"},
       S_OK,
       "No_Err",
       {"Y", "Y"},
       [](const IdsEntryTest& t) {
         // The second lookup's line shows the component it found, so Y's address appears there and
         // again in the added line. Repeated identifiers are not merged: Y counts as two
         // components and two identificators.
         return Concat({{kUxEnter, t.SecondLookup("Y"), t.Added("Y"), kSkipDocument, t.SecondLookup("Y"), t.Added("Y")},
                        PassingVerdict(2, 2)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(c.env);
    VEXListValVEXPLMID ids;
    session->AppendIds(ids, c.ids);
    VEXUnicodeString key("sentinel");
    EXPECT_EQ(e.CheckObjectsInUX(ids, key, 0), c.result);
    EXPECT_EQ(hostsim::Text(key), c.key);
    EXPECT_EQ(TakeTrace(), c.trace(*this));
    EXPECT_EQ(Held(), c.held);
    EXPECT_EQ(ids.Size(), static_cast<int>(c.ids.size()));
    EXPECT_EQ(lucompat_inspect::Components(e).Size(), 0);
    EXPECT_EQ(lucompat_inspect::OccurrenceMode(e), 0);
    // While the engine lives, only its retained identificators are held.
    std::map<std::string, int> held;
    // Counts references per name, so {"Y", "Y"} expects 2 on Y.identificator. Names absent from
    // the map read as 0 through operator[], which covers dropped identificators, documents and
    // failed lookups.
    for (const std::string& name : c.held) ++held[name];
    for (const char* name : {"R1", "R3", "X", "Y", "D1", "D2", "F", "DF"}) {
      EXPECT_EQ(session->References(std::string(name)), 0) << name;
      EXPECT_EQ(session->References(std::string(name) + ".identificator"), held[name]) << name;
    }
    ExpectBalancedAfterDestroy();
  }
}

// The end of the entry: the verdict list's references go back, then the
// unlocker, the component handle and the workshop name are dropped, in that
// order.
TEST_F(IdsEntryTest, EndDropsUnlockerThenComponentHandleThenWorkshopName) {
  LuCompatibilityIntCmdEngine& e =
      Restart(std::nullopt, [](hostsim::SessionBuilder& sb) { sb.Object("R1").Status(VEXPLMLogStatusModified); });
  session->RecordLifetimes(true);
  VEXListValVEXPLMID ids;
  session->AppendIds(ids, {"R1"});
  VEXUnicodeString key("");
  EXPECT_EQ(e.CheckObjectsInUX(ids, key, 0), S_OK);
  EXPECT_EQ(key, "ErrorMsg.NeedSave");
  const std::vector<std::string>& events = session->lifetimes();
  const std::vector<std::string> head = {"GetFrame",
                                         "GetCurrentWorkshop",
                                         "MakeUnlocker@0",
                                         "make unlocker 0",
                                         "GetEnv",
                                         "make type handle PLMDMTDocument",
                                         "GetAdpIdentificatorFromPLMID R1",
                                         "make type handle PLMCoreReference",
                                         "drop type handle PLMCoreReference",
                                         "GetPLMCompFromAdpIdentificator R1",
                                         "release R1",
                                         "release R1.identificator"};
  // The verdict's own unsaved-change test ends with its workshop name.
  const std::vector<std::string> tail = {
      "drop string \"UNIWorkshop\"", "release R1", "drop type handle PLMDMTDocument", "drop unlocker", "release R1",
      "drop string \"UNIWorkshop\""};
  // Keeps the iterator arithmetic below inside the vector when the log is short, and head and tail
  // from overlapping. The events between the two are not compared.
  ASSERT_GE(events.size(), head.size() + tail.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(std::vector<std::string>(events.end() - static_cast<std::ptrdiff_t>(tail.size()), events.end()), tail);
  ExpectBalancedAfterDestroy();
}

// Identificators pile up over calls while components do not. In the second call W alone gets a
// status and a best-so-far line, yet the workspace test sees R1 without a workspace next to W in
// WS, and ends the verdict with DWSObjFound.
TEST_F(IdsEntryTest, SecondCallAppendsAndItsVerdictSeesBoth) {
  LuCompatibilityIntCmdEngine& e = Restart({}, [](hostsim::SessionBuilder& sb) { sb.Reference("W").Workspace("WS"); });
  VEXListValVEXPLMID first;
  session->AppendIds(first, {"R1"});
  VEXListValVEXPLMID second;
  session->AppendIds(second, {"W"});
  VEXUnicodeString key("");
  ASSERT_EQ(e.CheckObjectsInUX(first, key, 0), S_OK);
  ASSERT_EQ(hostsim::Text(key), "No_Err");
  ClearTrace();
  EXPECT_EQ(e.CheckObjectsInUX(second, key, 0), S_OK);
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.DWSObjFound");
  EXPECT_EQ(TakeTrace(), (Lines{kUxEnter, Added("W"), kCheck, kCheck, kDirtyEnter, Status("Null"), kAllSaved, kSaved,
                                kBsfEnter, IsBsf(1), kBsfLeave, kNoNonBsf, kDwsSeveral, kDwsFound}));
  EXPECT_EQ(Held(), (std::vector<std::string>{"R1", "W"}));
  ExpectBalancedAfterDestroy();
}

TEST_F(IdsEntryTest, RepresentationSwitchIsPassedOn) {
  for (unsigned char rep_only : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(rep_only));
    LuCompatibilityIntCmdEngine& e =
        Restart({}, [](hostsim::SessionBuilder& sb) { sb.RepReference("P").Extension("VEXPart"); });
    VEXListValVEXPLMID ids;
    session->AppendIds(ids, {"P"});
    VEXUnicodeString key("");
    EXPECT_EQ(e.CheckObjectsInUX(ids, key, rep_only), S_OK);
    EXPECT_EQ(hostsim::Text(key), rep_only ? "ErrorMsg.OnlyRepInSession" : "No_Err");
    ExpectBalancedAfterDestroy();
  }
}

// Mode 0 needs both a frame and the workshop UNIWorkshop; another workshop or no frame gives 1.
// The third case keeps the matching name but takes the frame away, which shows that the name alone
// is not enough.
TEST_F(IdsEntryTest, UnlockerModeFollowsTheWorkshop) {
  struct Case {
    bool frame;
    const char* workshop;
    int mode;
  };
  for (const Case& c : {Case{true, "UNIWorkshop", 0}, Case{true, "Assembly", 1}, Case{false, "UNIWorkshop", 1}}) {
    SCOPED_TRACE(c.workshop);
    LuCompatibilityIntCmdEngine& e = Restart({}, [&](hostsim::SessionBuilder& sb) {
      sb.Host().frame = c.frame;
      sb.Host().workshop = c.workshop;
    });
    VEXListValVEXPLMID ids;
    // With a document alone the call ends before the verdict, so the one mode recorded is that of
    // the entry's own unlocker, and the live count below shows that it is dropped on this path
    // too.
    session->AppendIds(ids, {"D1"});
    VEXUnicodeString key("");
    e.CheckObjectsInUX(ids, key, 0);
    EXPECT_EQ(session->unlocker_modes(), std::vector<int>{c.mode});
    EXPECT_EQ(session->Values(hostsim::Session::Value::Unlocker).live, 0u);
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test
