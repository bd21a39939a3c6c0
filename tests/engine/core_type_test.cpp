// The PLM core-type filter and the core-type test.
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

// Gives each test a started engine and a session whose objects cover the core kinds, the non-core
// kinds and the unreadable cases, so that a test only has to name the objects it wants in a list.
class CoreTypeTest : public EngineTest {
 protected:
  // A session with one object of each kind, "X" whose type cannot be read and
  // "N" without identificator.
  void SetUp() override {
    EngineTest::SetUp();
    b.Reference("R");
    b.Instance("I").Of("R");
    b.RepReference("RR");
    b.RepInstance("RI").Of("RR");
    b.Document("D");
    b.Other("O");
    b.Reference("X").Fail("GetAdpType");
    // DR is of a type derived from a core kind rather than of the kind itself, so the filter must
    // follow the type's ancestry to keep it.
    b.Type("DerivedReference", "PLMCoreReference");
    // Representation instances are then of two core kinds.
    b.Type("PLMCoreRepInstance", "PLMCoreInstance");
    b.Reference("DR").Type("DerivedReference");
    Start();
  }

  // The identificators of `names` (kNull: a null element), no reference added.
  // The list lives as long as the test.
  VEXListPtrVEXIAdpPLMIdentificator& List(const std::vector<hostsim::Link>& names) {
    // Each list is allocated on its own, so the reference returned stays valid when a later call
    // makes the vector grow. Tests rely on this when they hold an input and an output list at
    // once.
    VEXListPtrVEXIAdpPLMIdentificator& list =
        *_lists.emplace_back(std::make_unique<VEXListPtrVEXIAdpPLMIdentificator>(0));
    for (const hostsim::Link& name : names) list.Append(name ? session->Identificator(*name) : nullptr);
    return list;
  }
  std::vector<std::string> Names(const VEXListPtrVEXIAdpPLMIdentificator& list) {
    std::vector<std::string> names;
    for (int i = 1; i <= list.Size(); ++i) names.push_back(list[i] ? session->NameOf(list[i]) : "<null>");
    return names;
  }

 private:
  std::vector<std::unique_ptr<VEXListPtrVEXIAdpPLMIdentificator>> _lists;
};

// Of ten entries, D, the null, X and O drop out and six stay. The second R stays as well, since
// the filter does not remove duplicates, and RI appears once although it matches two core kinds.
TEST_F(CoreTypeTest, FilterKeepsCoreKindsInInputOrder) {
  const VEXListPtrVEXIAdpPLMIdentificator& input =
      List({"D", "R", hostsim::kNull, "I", "X", "R", "RR", "O", "RI", "DR"});
  VEXListPtrVEXIAdpPLMIdentificator output(0);
  EXPECT_EQ(engine->PLMCoreFilter(input, output), S_OK);
  EXPECT_EQ(Names(output), (std::vector<std::string>{"R", "I", "R", "RR", "RI", "DR"}));
  EXPECT_EQ(TakeTrace(), (Lines{Enter("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are 10 PLMIds in input"),
                                Leave("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [6/10] core types")}));
  ExpectBalancedAfterDestroy();
}

// Each element's adapter type is released while its type handle still lives.
TEST_F(CoreTypeTest, FilterReleasesTheTypeBeforeItsHandleIsDropped) {
  const VEXListPtrVEXIAdpPLMIdentificator& input = List({"I", "X", "O"});
  VEXListPtrVEXIAdpPLMIdentificator output(0);
  // Switched on after the input list is built, so that the record begins with the filter's own
  // work.
  session->RecordLifetimes(true);
  EXPECT_EQ(engine->PLMCoreFilter(input, output), S_OK);
  const std::vector<std::string> kinds = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                          "PLMCoreRepInstance"};
  std::vector<std::string> expected;
  for (const std::string& kind : kinds) expected.push_back("make type handle " + kind);
  expected.insert(expected.end(), {"GetAdpType I", "make type handle PLMCoreInstance", "release type PLMCoreInstance",
                                   "drop type handle PLMCoreInstance", "GetAdpType X"});
  // The four kind handles outlive the whole loop over the elements and go in the reverse order of
  // their making.
  for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind) expected.push_back("drop type handle " + *kind);
  EXPECT_EQ(session->lifetimes(), expected);
  EXPECT_EQ(session->Misuses(), std::vector<hostsim::Session::Misuse>{});
  ExpectBalancedAfterDestroy();
}

// An empty input or an output that already has elements is enough for E_FAIL, whatever the other
// list holds. The refusal comes before any trace line and leaves the output as it was.
TEST_F(CoreTypeTest, FilterRefusesEmptyInputAndFilledOutput) {
  struct Case {
    std::vector<hostsim::Link> input, output;
  };
  for (const Case& c : {Case{{}, {}}, Case{{}, {"I"}}, Case{{"R"}, {"I"}}}) {
    const VEXListPtrVEXIAdpPLMIdentificator& input = List(c.input);
    VEXListPtrVEXIAdpPLMIdentificator& output = List(c.output);
    EXPECT_EQ(engine->PLMCoreFilter(input, output), E_FAIL);
    // The expected names come from a second list built from the same links, so the output is
    // compared with its own starting content.
    EXPECT_EQ(Names(output), Names(List(c.output)));
    EXPECT_EQ(TakeTrace(), Lines{});
  }
  ExpectBalancedAfterDestroy();
}

TEST_F(CoreTypeTest, NotERTypeAnswersOneOnlyWhenNothingIsOfACoreKind) {
  struct Case {
    std::vector<hostsim::Link> list;
    unsigned char answer;
    Lines trace;
  };
  const Case cases[] = {
      {{}, 0, {Error("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType - no input objects")}},
      {{"D", "I"},
       0,
       {Log("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType [2] objects to process \n"),
        Enter("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are 2 PLMIds in input"),
        Leave("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [1/2] core types")}},
      {{"D", hostsim::kNull, "X", "O"},
       1,
       {Log("LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType [4] objects to process \n"),
        Enter("LuCompatibilityIntCmdEngine:PLMCoreFilter - There are 4 PLMIds in input"),
        Leave("LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [0/4] core types")}},
  };
  // The cases share one engine and session, so the trace is taken after each of them and the
  // balance of references is checked once, over all the calls together.
  for (const Case& c : cases) {
    EXPECT_EQ(engine->CheckIfObjsAreNotERType(List(c.list), 7), c.answer) << testing::PrintToString(c.trace);
    EXPECT_EQ(TakeTrace(), c.trace);
  }
  ExpectBalancedAfterDestroy();
}

}  // namespace
}  // namespace lucompat_test
