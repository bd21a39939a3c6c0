/*
 * Checks reference counting in the handles and lists of the simulated host by reading the
 * session's ledger after each step. The fixture declares three objects and builds a session from
 * them; the tests then make, copy, assign and drop handles and compare the counts still held.
 * Handles that hold a reference live in an inner scope, because their destructors must have run
 * before ExpectBalanced reads the ledger.
 */
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

using Imbalances = std::vector<hostsim::Session::Imbalance>;

class HandlesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    b.Reference("R");
    b.Reference("A");
    b.Instance("I");
    Build();
  }
  // The pointer is borrowed: looking a component up raises no count, so a 1 in the ledger comes
  // from the handle made from it.
  VEXIPLMComponent* C(const char* id) const { return session->Component(id); }
};

TEST_F(HandlesTest, ConstructionCopyAndDestructionEachHoldOneReference) {
  {
    VEXIPLMComponent_var v(C("R"));
    EXPECT_EQ(session->References("R"), 1);
    {
      VEXIPLMComponent_var copy(v);
      EXPECT_EQ(session->References("R"), 2);
      EXPECT_EQ(copy.GetPointer(), v.GetPointer());
    }
    EXPECT_EQ(session->References("R"), 1);
    VEXIPLMComponent_var empty(nullptr);
    EXPECT_TRUE(!empty);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(!v);
    EXPECT_TRUE(v != nullptr);
  }
  ExpectBalanced();
}

TEST_F(HandlesTest, AssignmentTakesTheNewReferenceAndDropsTheOld) {
  {
    VEXIPLMComponent_var v(C("R"));
    VEXIPLMComponent_var w(C("A"));
    // R loses its only holder and drops out of the ledger, while A is now held by v and w, hence
    // the count of 2.
    v = w;
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"A", 2}}));
    VEXIPLMComponent_var& same = v;
    v = same;
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"A", 2}}));
    // A raw pointer is assigned by the same rule: w takes a reference to R and gives up one of the
    // two to A.
    w = C("R");
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"R", 1}, {"A", 1}}));
    w = static_cast<VEXIPLMComponent*>(nullptr);
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"A", 1}}));
  }
  ExpectBalanced();
}

// A navigation handle made from another interface takes the pointer with a
// reference of its own, queries it, and then drops that reference.
TEST_F(HandlesTest, QueryingHandleTakesThePointerThenQueriesIt) {
  session->RecordLifetimes(true);
  {
    VEXIPLMNavReference_var reference(C("R"));
    VEXIPLMNavReference_var none(C("I"));
  }
  // The last release of R is the destructor of the first handle. The second handle stayed empty
  // after its failed query, so its destruction logs nothing.
  EXPECT_EQ(session->lifetimes(),
            (std::vector<std::string>{"QueryInterface:VEXIPLMNavReference R", "release R",
                                      "QueryInterface:VEXIPLMNavReference I", "release I", "release R"}));
  ExpectBalanced();
}

TEST_F(HandlesTest, QueryingHandleKeepsOnlyTheQueryReference) {
  session->RecordCalls(true);
  {
    VEXIPLMNavReference_var reference(C("R"));
    EXPECT_NE(reference.GetPointer(), nullptr);
    EXPECT_EQ(session->NameOf(reference.GetPointer()), "R");
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"R", 1}}));

    VEXIPLMNavReference_var not_a_reference(C("I"));
    EXPECT_TRUE(!not_a_reference);
    EXPECT_EQ(session->Imbalances(), (Imbalances{{"R", 1}}));
  }
  EXPECT_EQ(session->CountCalls("QueryInterface:VEXIPLMNavReference"), 2u);
  ExpectBalanced();
}

TEST_F(HandlesTest, MemberAccessOnAnEmptyHandleAborts) {
  VEXIPLMComponent_var empty(nullptr);
  VEXIAdpPLMIdentificator* id = nullptr;
  // The statement runs in a child process, so the abort does not end the test run.
  EXPECT_DEATH(empty->GetAdpID(id), "empty handle");
}

TEST_F(HandlesTest, PointerListsNeverTouchReferences) {
  // A list of navigation references, one of the two kinds that can be copied.
  VEXListPtrVEXIPLMNavReference list(0);
  EXPECT_EQ(list.Append(C("R")), 1);
  // A null is an element like the others and keeps position 2.
  list.Append(nullptr);
  list.Append(C("A"));
  VEXListPtrVEXIPLMNavReference copy(list);
  list.RemoveAll(hostsim::kEmptyOnly);
  EXPECT_EQ(list.Size(), 0);
  ASSERT_EQ(copy.Size(), 3);
  EXPECT_EQ(static_cast<void*>(copy[1]), C("R"));
  EXPECT_EQ(copy[2], nullptr);
  EXPECT_EQ(static_cast<void*>(copy[3]), C("A"));
  ExpectBalanced();
  EXPECT_DEATH((void)copy[4], "position 4 outside 1..3");
  // Positions count from 1 to the size, so an emptied list has no valid position.
  EXPECT_DEATH((void)list[0], "position 0 outside 1..0");
}

TEST_F(HandlesTest, IdentificatorValueListHoldsAReferencePerElement) {
  VEXListValVEXIAdpPLMIdentificator_var list;
  {
    VEXIAdpPLMIdentificator_var id(session->Identificator("R"));
    list.Append(id);
    // Appending the same pointer twice takes two references, and both outlive id.
    list.Append(id);
  }
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(session->Imbalances(), (Imbalances{{"R.identificator", 2}}));
  list.RemoveAll(hostsim::kEmptyOnly);
  EXPECT_EQ(list.Size(), 0);
  ExpectBalanced();
}

TEST_F(HandlesTest, ReleaseBelowZeroIsRecordedAndTheCountStaysZero) {
  // No reference is held here, so both releases go below zero. They are recorded apart from the
  // imbalances and still make the session unbalanced.
  C("R")->Release();
  C("R")->Release();
  EXPECT_EQ(session->References("R"), 0);
  EXPECT_EQ(session->Imbalances(), Imbalances{});
  EXPECT_EQ(session->ReleasesBelowZero(), (Imbalances{{"R", 2}}));
  EXPECT_FALSE(session->Balanced());
}

}  // namespace
}  // namespace lucompat_test
