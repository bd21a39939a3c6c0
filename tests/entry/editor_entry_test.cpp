// Editor entry: expansion of the edited roots, the fallback opening, the
// identificator and verdict lists, the whole trace and the references.
//
// Most cases run with the representation-only switch on and scopes of
// "VEXPart" representation references, so that the verdict answers at its
// first test and its whole trace is known; a scope holding anything else would
// change the key.
#include <cinttypes>
#include <cstdio>
#include <map>

#include "../scope/scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;

const std::string kEd = "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - ";
const TraceLine kEdEnter =
    Enter("LuCompatibilityIntCmdEngine - CheckObjectsInEditor: Check for obejcts from current editor");
const Lines kVerdictRepOnly = {Enter("LuCompatibilityIntCmdEngine - CheckObjects"),
                               Leave("LuCompatibilityIntCmdEngine - Session needs to be saved")};
const TraceLine kNoInterface =
    Error(kRoot + " - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence or VEXIPLMNavRepReference");
const TraceLine kNoOccurrenceChildren =
    Error(kRoot + " - No children under occurrence (Root may need Open and Expand All)");

TraceLine RootNumber(int n) { return Log(kEd + "root number " + std::to_string(n) + " "); }
TraceLine Belong(int size, int n) {
  return Log(kEd + std::to_string(size) + " component(s) belong(s) to root number " + std::to_string(n) + " ");
}
TraceLine Opened(int size) {
  return Log(kEd + std::to_string(size) + " components has just been had to the component list");
}
/// Expansion of a standalone representation root.
Lines StandaloneRep() {
  return {RootEnter(), Log(kRoot + " - This is a standalone rep"),
          Log(kRoot + " - A Rep Reference has just been added to the component list")};
}

class EditorEntryTest : public EngineTest {
 protected:
  HRESULT Check(unsigned char rep_only = 1) { return engine->CheckObjectsInEditor(key, rep_only); }
  /// The log line for the identificator of object `id`.
  TraceLine Added(std::string_view id) const {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(session->Identificator(id)));
    return Log(kEd + "<" + hex + "> object has been added");
  }
  Names Identificators() const { return NamesOf(*session, lucompat_inspect::Identificators(*engine)); }
  int ComponentCount() const { return lucompat_inspect::Components(*engine).Size(); }
  void AddVEXPart(const char* id) { b.RepReference(id).Extension("VEXPart"); }

  VEXUnicodeString key{"untouched"};
};

// Calls that end before any root is expanded.
struct EarlyEnd {
  const char* name;
  void (*build)(hostsim::SessionBuilder&);
  HRESULT result;
  Lines trace;  // after the enter line
};

const EarlyEnd kEarlyEnds[] = {
    {"NoCurrentEditor",
     [](hostsim::SessionBuilder& b) { b.NoEditor(); },
     E_FAIL,
     {Error(kEd + "No current Editor found")}},
    {"RootsQueryFails",
     [](hostsim::SessionBuilder& b) {
       b.RepReference("Q");
       b.Editor({"Q"}).Result("GetEditedRootPLMComponents", E_INVALIDARG);
     },
     E_INVALIDARG,
     {Error(kEd + "GetEditedRootPLMComponents FAILED")}},
    {"NoRoot", [](hostsim::SessionBuilder& b) { b.Editor({}); }, E_FAIL, {Error(kEd + "No root has been found")}},
    {"NullRoot",
     [](hostsim::SessionBuilder& b) { b.Editor({kNull}); },
     E_FAIL,
     {RootNumber(1), Warning(kEd + "Root <1> is not defined")}},
};

TEST_F(EditorEntryTest, EndsBeforeAnyExpansion) {
  for (const EarlyEnd& c : kEarlyEnds) {
    SCOPED_TRACE(c.name);
    c.build(b);
    Start();
    EXPECT_EQ(Check(), c.result);
    EXPECT_EQ(TakeTrace(), Concat({{kEdEnter}, c.trace}));
    EXPECT_EQ(hostsim::Text(key), "untouched");
    EXPECT_EQ(ComponentCount(), 0);
    EXPECT_EQ(Identificators(), Names{});
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

TEST_F(EditorEntryTest, UnlockerModeFollowsTheWorkshop) {
  struct Case {
    const char* name;
    bool frame;
    const char* workshop;
    int mode;
  };
  for (const Case& c : {Case{"UNIWorkshop", true, "UNIWorkshop", 0}, Case{"OtherWorkshop", true, "UNIWorkshop2", 1},
                        Case{"NoFrame", false, "UNIWorkshop", 1}}) {
    SCOPED_TRACE(c.name);
    b.Host().frame = c.frame;
    b.Host().workshop = c.workshop;
    b.NoEditor();
    Start();
    EXPECT_EQ(Check(), E_FAIL);
    EXPECT_EQ(session->unlocker_modes(), std::vector<int>{c.mode});
    EXPECT_EQ(session->Values(hostsim::Session::Value::Unlocker).live, 0u);
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

TEST_F(EditorEntryTest, OneRootThatExpands) {
  AddVEXPart("Q");
  b.Editor({"Q"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(
      TakeTrace(),
      Concat({{kEdEnter, RootNumber(1)}, StandaloneRep(), {Belong(2, 1), Added("Q"), Added("Q")}, kVerdictRepOnly}));
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.OnlyRepInSession");
  EXPECT_EQ(Identificators(), (Names{"Q", "Q"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, ComponentsWithoutIdentificatorStayOutOfTheVerdict) {
  // R and P have no identificator; only Q reaches the verdict, which
  // therefore sees representations only.
  b.Reference("R").Children({"P"}).NoIdentificator();
  b.RepInstance("P").Of("Q").NoIdentificator();
  AddVEXPart("Q");
  b.Editor({"R"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(), Concat({{kEdEnter, RootNumber(1), RootEnter(), RefEnter(1), RefHas(1, 1),
                                  Log(kRef + "This must be a representation of reference \n"),
                                  Log(kRef + "An Instance of Representation has been added to the component list\n"),
                                  Log(kRef + "A RepRef Component has been added to the component list \n"), Enter(kPub),
                                  Log(kPub + " -  No publication under entity"), Leave(kPub)},
                                 NoPublications(),
                                 {RootLeave(3), Belong(3, 1), Warning(kEd + "GetAdpID just failed"),
                                  Warning(kEd + "GetAdpID just failed"), Added("Q")},
                                 kVerdictRepOnly}));
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.OnlyRepInSession");
  EXPECT_EQ(Identificators(), (Names{"Q"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, RootThatFailsToExpandIsOpened) {
  b.Occurrence("O").Type("PLMCoreReference").Opens({"Q1", "Q2"});
  AddVEXPart("Q1");
  AddVEXPart("Q2");
  b.Editor({"O"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(), Concat({{kEdEnter, RootNumber(1), RootEnter(), SilverEditor(), kNoOccurrenceChildren,
                                  Opened(2), Belong(2, 1), Added("Q1"), Added("Q2")},
                                 kVerdictRepOnly}));
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.OnlyRepInSession");
  EXPECT_EQ(Identificators(), (Names{"Q1", "Q2"}));
  EXPECT_EQ(ComponentCount(), 0);
  EXPECT_EQ(session->Values(hostsim::Session::Value::Opener).made, 1u);
  EXPECT_EQ(session->Values(hostsim::Session::Value::Opener).live, 0u);
  EXPECT_EQ(session->Values(hostsim::Session::Value::ComponentData).live, 0u);
  ExpectBalancedAfterDestroy();
}

// A root whose occurrence query answers success with no interface, and that
// offers none of the three, was not expanded: the entry opens it instead, as
// for any expansion that fails, rather than checking the root alone.
TEST_F(EditorEntryTest, RootWhoseOccurrenceQueryAnswersNullIsOpened) {
  b.Other("X").Type("PLMCoreReference").AnswerNull("QueryInterface:VEXIPLMNavOccurrence").Opens({"Q"});
  AddVEXPart("Q");
  b.Editor({"X"});
  Start();
  session->RecordCalls(true);

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(),
            Concat({{kEdEnter, RootNumber(1), RootEnter(), kNoInterface, Opened(1), Belong(1, 1), Added("Q")},
                    kVerdictRepOnly}));
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.OnlyRepInSession");
  EXPECT_EQ(Identificators(), (Names{"Q"}));
  EXPECT_EQ(ComponentCount(), 0);
  std::vector<std::string> calls;
  for (const hostsim::Session::Call& call : session->calls()) calls.push_back(hostsim::Session::CallText(call));
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "GetFrame -> 0", "GetCurrentWorkshop -> 0", "MakeUnlocker@0 -> 0", "GetCurrentEditor -> 0",
                "GetEditedRootPLMComponents -> 0", "QueryInterface:VEXIPLMNavReference X -> -2147467262",
                "QueryInterface:VEXIPLMNavOccurrence X -> 0", "QueryInterface:VEXIPLMNavRepReference X -> -2147467262",
                "GetAdpID X -> 0", "Authoring -> 0", "AddElement X -> 0", "CompleteAndOpen X -> 0", "GetAdpID Q -> 0",
                "GetAdpID Q -> 0", "GetAdpType Q -> 0", "GetDocExtn Q -> 0"}));
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, CycleFallsBackToOpening) {
  b.Reference("R").Children({"I"}).Opens({"Q"});
  b.Instance("I").Of("R");
  AddVEXPart("Q");
  b.Editor({"R"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(), Concat({{kEdEnter, RootNumber(1), RootEnter(), RefEnter(1), RefHas(1, 1)},
                                 RefInstance(),
                                 NoPublications(),
                                 {RootCycle(), Opened(1), Belong(1, 1), Added("Q")},
                                 kVerdictRepOnly}));
  EXPECT_EQ(Identificators(), (Names{"Q"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, OccurrencesStandingForOneReferenceTwiceAreACycle) {
  // F2 lies below F1 and both stand for Frame: on a host, whose occurrences
  // mirror its references, Frame contains itself. The stand-in's chain ends
  // at F2, yet the expansion gives up and the root is opened.
  b.Occurrence("R").Type("PLMCoreReference").Children({"F1"}).Opens({"Q"});
  b.Occurrence("F1").Instance("FI1").Reference("Frame").Children({"F2"});
  b.Occurrence("F2").Instance("FI2").Reference("Frame");
  b.Instance("FI1");
  b.Instance("FI2");
  b.Reference("Frame");
  AddVEXPart("Q");
  b.Editor({"R"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(),
            Concat({{kEdEnter, RootNumber(1), RootEnter(), SilverEditor(), OccEnter(1), OccHas(1), OccInstance()},
                    NoPublications(),
                    {OccLeave(1), OccEnter(1), OccHas(1), OccInstance()},
                    NoPublications(),
                    {OccLeave(1), RootCycle(), Opened(1), Belong(1, 1), Added("Q")},
                    kVerdictRepOnly}));
  EXPECT_EQ(Identificators(), (Names{"Q"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

// The fallback opening fails: the call ends at once with that result.
struct OpeningFailure {
  const char* name;
  void (*fault)(hostsim::ObjectBuilder);
  HRESULT result;
  TraceLine error;
};

const OpeningFailure kOpeningFailures[] = {
    {"AddElementFails", [](hostsim::ObjectBuilder o) { o.Fail("AddElement"); }, E_FAIL,
     Error(kEd + "Impossible to add the root for opening process ")},
    {"RootWithoutIdentificator", [](hostsim::ObjectBuilder o) { o.NoIdentificator(); }, E_INVALIDARG,
     Error(kEd + "Impossible to add the root for opening process ")},
    {"CompleteAndOpenFails", [](hostsim::ObjectBuilder o) { o.Fail("CompleteAndOpen"); }, E_FAIL,
     Error(kEd + "Complete and Open object in session just failed")},
};

TEST_F(EditorEntryTest, FailedOpeningEndsTheCall) {
  for (const OpeningFailure& c : kOpeningFailures) {
    SCOPED_TRACE(c.name);
    c.fault(b.Occurrence("O").Type("PLMCoreReference"));
    b.Editor({"O", "O"});
    Start();

    EXPECT_EQ(Check(), c.result);

    EXPECT_EQ(TakeTrace(),
              (Lines{kEdEnter, RootNumber(1), RootEnter(), SilverEditor(), kNoOccurrenceChildren, c.error}));
    EXPECT_EQ(hostsim::Text(key), "untouched");
    EXPECT_EQ(ComponentCount(), 0);
    EXPECT_EQ(session->Values(hostsim::Session::Value::Opener).live, 0u);
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

TEST_F(EditorEntryTest, TwoRootsThatExpand) {
  AddVEXPart("Q1");
  AddVEXPart("Q2");
  b.Editor({"Q1", "Q2"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(), Concat({{kEdEnter, RootNumber(1)},
                                 StandaloneRep(),
                                 {Belong(2, 1), Added("Q1"), Added("Q1"), RootNumber(2)},
                                 StandaloneRep(),
                                 {Belong(4, 2), Added("Q1"), Added("Q1"), Added("Q2"), Added("Q2")},
                                 kVerdictRepOnly}));
  EXPECT_EQ(Identificators(), (Names{"Q1", "Q1", "Q2", "Q2"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, LaterFallbackKeepsTheEarlierRoots) {
  // Q1 stays in the component list when O is opened, and the pass after the
  // opening walks it again before what the opening loaded.
  AddVEXPart("Q1");
  b.Occurrence("O").Type("PLMCoreReference").Opens({"Q2"});
  AddVEXPart("Q2");
  b.Editor({"Q1", "O"});
  Start();

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(TakeTrace(),
            Concat({{kEdEnter, RootNumber(1)},
                    StandaloneRep(),
                    {Belong(2, 1), Added("Q1"), Added("Q1"), RootNumber(2), RootEnter(), SilverEditor(),
                     kNoOccurrenceChildren, Opened(3), Belong(3, 2), Added("Q1"), Added("Q1"), Added("Q2")},
                    kVerdictRepOnly}));
  EXPECT_EQ(hostsim::Text(key), "ErrorMsg.OnlyRepInSession");
  EXPECT_EQ(Identificators(), (Names{"Q1", "Q1", "Q2"}));
  EXPECT_EQ(ComponentCount(), 0);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, RootsThatMustBeOpenedKeepEveryOtherRootInTheVerdict) {
  // R has unsaved changes, so every order must refuse the export. X and W
  // cannot be navigated and are opened; C is a cycle, whose expansion appends
  // C, CI and C again before it gives up: only those are dropped.
  struct Case {
    const char* name;
    std::vector<hostsim::Link> roots;
    Names identificators;
  };
  const Case cases[] = {
      {"one root", {"R"}, {"R"}},
      {"opened root first", {"X", "R", "S"}, {"X", "Y", "R", "S"}},
      {"opened root in the middle", {"R", "X", "S"}, {"R", "X", "Y", "S"}},
      {"opened root last", {"R", "S", "X"}, {"R", "S", "X", "Y"}},
      {"two opened roots", {"X", "R", "W"}, {"X", "Y", "R", "W"}},
      {"two opened roots around the others", {"W", "R", "S", "X"}, {"W", "R", "S", "X", "Y"}},
      {"a cycle in the middle", {"R", "C", "S"}, {"R", "C", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.Reference("R").Status(VEXPLMLogStatusModified);
    b.Reference("S");
    b.Other("X").Type("PLMCoreReference").Opens({"X", "Y"});
    b.Other("Y").Type("PLMCoreReference");
    b.Other("W").Type("PLMCoreReference");
    b.Reference("C").Children({"CI"}).Opens({"C"});
    b.Instance("CI").Of("C");
    b.Editor(c.roots);
    Start();

    EXPECT_EQ(Check(0), S_OK);

    EXPECT_EQ(hostsim::Text(key), "ErrorMsg.NeedSave");
    EXPECT_EQ(Identificators(), c.identificators);
    EXPECT_EQ(ComponentCount(), 0);
    // Between calls the engine holds its identificators and nothing else.
    std::map<std::string, std::int64_t> expected, held;
    for (const std::string& id : c.identificators) ++expected[id + ".identificator"];
    for (const hostsim::Session::Imbalance& imbalance : session->Imbalances())
      held[imbalance.name] = imbalance.difference;
    EXPECT_EQ(held, expected);
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

TEST_F(EditorEntryTest, FailedOpeningAfterAnExpandedRootGivesEverythingBack) {
  // Q was expanded and stays in the component list until the opening of O
  // fails; the call then gives back Q with the rest and keeps the
  // identificators of Q's pass.
  for (const OpeningFailure& c : kOpeningFailures) {
    SCOPED_TRACE(c.name);
    AddVEXPart("Q");
    c.fault(b.Occurrence("O").Type("PLMCoreReference"));
    b.Editor({"Q", "O"});
    Start();

    EXPECT_EQ(Check(), c.result);

    EXPECT_EQ(TakeTrace(), Concat({{kEdEnter, RootNumber(1)},
                                   StandaloneRep(),
                                   {Belong(2, 1), Added("Q"), Added("Q"), RootNumber(2), RootEnter(), SilverEditor(),
                                    kNoOccurrenceChildren, c.error}}));
    EXPECT_EQ(hostsim::Text(key), "untouched");
    EXPECT_EQ(ComponentCount(), 0);
    EXPECT_EQ(Identificators(), (Names{"Q", "Q"}));
    EXPECT_EQ(session->References("Q"), 0);
    EXPECT_EQ(session->References("Q.identificator"), 2);
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

TEST_F(EditorEntryTest, SecondCheckReplacesTheIdentificators) {
  AddVEXPart("Q");
  b.Editor({"Q"});
  Start();
  ASSERT_EQ(Check(), S_OK);
  ASSERT_EQ(Identificators(), (Names{"Q", "Q"}));

  EXPECT_EQ(Check(), S_OK);

  EXPECT_EQ(Identificators(), (Names{"Q", "Q"}));
  EXPECT_EQ(session->References("Q.identificator"), 2);
  ExpectBalancedAfterDestroy();
}

TEST_F(EditorEntryTest, OccurrenceModeStaysSet) {
  // The occurrence root sets the flag; the reference root after it leaves it
  // alone, and so does every later check: the workspace test then asks the
  // host in mode 0 only.
  struct Case {
    const char* name;
    std::vector<hostsim::Link> roots;
    std::size_t mode1_calls;
    std::size_t mode0_calls;
  };
  for (const Case& c : {Case{"ReferenceOnly", {"R"}, 1, 0}, Case{"OccurrenceThenReference", {"O", "R"}, 0, 1}}) {
    SCOPED_TRACE(c.name);
    b.Reference("R").Children({"I"});
    b.Instance("I").Of("A");
    b.Reference("A");
    b.Occurrence("O").Children({"C"}).Type("PLMCoreReference");
    b.Occurrence("C").Instance("I").Reference("A");
    b.Editor(c.roots);
    Start();
    session->RecordCalls(true);

    EXPECT_EQ(Check(0), S_OK);
    EXPECT_EQ(hostsim::Text(key), "No_Err");
    EXPECT_EQ(session->CountCalls("IsAttachedToWorkspace@1"), c.mode1_calls);
    EXPECT_EQ(session->CountCalls("IsAttachedToWorkspace@0"), c.mode0_calls);

    session->ClearCalls();
    EXPECT_EQ(engine->CheckIfObjsBelongToDWS(), 0);
    EXPECT_EQ(session->CountCalls("IsAttachedToWorkspace@1"), c.mode1_calls);
    EXPECT_EQ(session->CountCalls("IsAttachedToWorkspace@0"), c.mode0_calls);
    ExpectBalancedAfterDestroy();
    session->Uninstall();
  }
}

}  // namespace
}  // namespace lucompat_test::scope
