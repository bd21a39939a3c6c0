// Publication browsing through both public overloads.
#include <functional>

#include "scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;
using hostsim::Link;

// Exercises the two BrowsePublications overloads, one taking an entity pointer and the other a
// reference handle. Both append to the caller's component list, so the tests compare that list and
// the trace after browsing, then release the entries and check the balance. The table drives the
// reference overload through iterators that are empty, fail, or yield unusable items, and shows
// which of these end the walk and which cost one item.
class PublicationsTest : public EngineTest {
 protected:
  void ReleaseAndExpectBalanced() {
    ReleaseAll(components);
    ExpectBalancedAfterDestroy();
  }
  VEXListPtrVEXIPLMComponent components{0};
};

TEST_F(PublicationsTest, MissingInputFails) {
  Start();
  // The casts choose the overload, as a bare nullptr would not say which one is meant. Both calls
  // must fail with the same single error line, without an enter line and without touching the
  // list.
  EXPECT_EQ(engine->BrowsePublications(static_cast<VEXIPLMNavEntity*>(nullptr), components), E_FAIL);
  EXPECT_EQ(engine->BrowsePublications(VEXIPLMNavReference_var(static_cast<VEXIPLMNavReference*>(nullptr)), components),
            E_FAIL);
  EXPECT_EQ(TakeTrace(), (Lines{Error(kPub + " - Bad Input"), Error(kPub + " - Bad Input")}));
  EXPECT_EQ(components.Size(), 0);
  ReleaseAndExpectBalanced();
}

TEST_F(PublicationsTest, EntityWithPublications) {
  b.RepReference("Q").Publications({"U1", "U2"});
  b.Publication("U1");
  b.Publication("U2");
  b.RepReference("Q0");
  Start();
  auto* with = Query<VEXIPLMNavEntity>(*session, "Q", IID_VEXIPLMNavEntity);
  auto* without = Query<VEXIPLMNavEntity>(*session, "Q0", IID_VEXIPLMNavEntity);

  EXPECT_EQ(engine->BrowsePublications(with, components), S_OK);
  // Browsing appends and does not clear: U1 and U2 from the first call are still there after Q0,
  // which has nothing to add and still succeeds.
  EXPECT_EQ(engine->BrowsePublications(without, components), S_OK);

  EXPECT_EQ(NamesOf(*session, components), (Names{"U1", "U2"}));
  EXPECT_EQ(TakeTrace(),
            Concat({Publications(2), {Enter(kPub), Log(kPub + " -  No publication under entity"), Leave(kPub)}}));
  // Query handed out a reference on each entity, which has to be returned before the balance is
  // checked.
  with->Release();
  without->Release();
  ReleaseAndExpectBalanced();
}

// The publications of reference R as its iterator yields them.
struct PublicationCase {
  const char* name;
  std::function<void(hostsim::SessionBuilder&)> build;
  Names components;
  Lines trace;
};

// The inner walk is nested in the outer call, so its leave line comes first. Walk({}) is therefore
// four lines: two enters and two leaves.
Lines Walk(Lines items) { return Concat({{Enter(kPub), Enter(kPubIn)}, items, {Leave(kPubIn), Leave(kPub)}}); }
// The number is the item's position in the iterator, not a count of successes: after U1 and the
// unusable X, U3 is number 3.
TraceLine Number(int n) { return Log(kPubIn + " - Publication number " + std::to_string(n)); }
const TraceLine kAdded = Log(kPubIn + " - Another publication Component has been added to the component list");

// A reference without the publications interface and one whose iterator is empty are different
// cases: the first expects NoPublications(), the second a walk with no items.
const PublicationCase kCases[] = {
    {"NoPublicationsInterface", [](hostsim::SessionBuilder& b) { b.Reference("R"); }, {}, NoPublications()},
    {"IteratorYieldsNothing", [](hostsim::SessionBuilder& b) { b.Reference("R").Publications({}); }, {}, Walk({})},
    {"ListPublicationsFails",
     [](hostsim::SessionBuilder& b) { b.Reference("R").Publications({"U1"}).Fail("ListPublications"); },
     {},
     Walk({Log(kPubIn + " -  just one publication under reference")})},
    {"SecondItemIsNotAPublication",
     [](hostsim::SessionBuilder& b) {
       // X is described as an object of another kind, so it fails the publication check. It uses
       // up position 2 without a number line, and the walk goes on to U3.
       b.Reference("R").Publications({"U1", "X", "U3"});
     },
     {"U1", "U3"},
     Walk({Number(1), kAdded, Warning(kPubIn + " - Cannot get PLMIPublication"), Number(3), kAdded})},
    {"PublicationWithoutComponent",
     [](hostsim::SessionBuilder& b) {
       // U1 is a publication and gets its number line, but has no component to append; the walk
       // continues with U2.
       b.Reference("R").Publications({"U1", "U2"});
       b.Object("U1").Fail("QueryInterface:VEXIPLMComponent");
     },
     {"U2"},
     Walk({Number(1), Warning(kPubIn + " - Cannot get VEXIPLMComponent"), Number(2), kAdded})},
    {"NextFailsAfterTwo",
     [](hostsim::SessionBuilder& b) {
       // The third Next fails after two items were added. They stay in the list, U3 is lost, and
       // the call still returns S_OK without a warning.
       b.Reference("R").Publications({"U1", "U2", "U3"}).Fail("Next@3");
     },
     {"U1", "U2"},
     Walk({Number(1), kAdded, Number(2), kAdded})},
    {"FirstNextFails",
     [](hostsim::SessionBuilder& b) { b.Reference("R").Publications({"U1"}).Fail("Next@1"); },
     {},
     Walk({})},
    {"NullItemEndsTheWalk",
     [](hostsim::SessionBuilder& b) {
       // A null item counts as the end, so U2 behind it is not reached. Compare the unusable X
       // above, which is passed over.
       b.Reference("R").Publications({"U1", kNull, "U2"});
     },
     {"U1"},
     Walk({Number(1), kAdded})},
    {"SamePublicationTwice",
     [](hostsim::SessionBuilder& b) {
       // No duplicates are removed; the second U1 gets its own number and its own entry.
       b.Reference("R").Publications({"U1", "U1"});
     },
     {"U1", "U1"},
     Walk({Number(1), kAdded, Number(2), kAdded})},
};

TEST_F(PublicationsTest, ReferencePublications) {
  for (const PublicationCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const char* id : {"U1", "U2", "U3"}) b.Publication(id);
    b.Other("X");
    // Runs after the shared objects are described and before Start, so a row can both refer to U1
    // to U3 and X and make them fail.
    c.build(b);
    Start();
    auto* reference = Query<VEXIPLMNavReference>(*session, "R", IID_VEXIPLMNavReference);

    // The temporary handle does not use up the reference obtained from Query, which is why
    // `reference` is released separately below.
    EXPECT_EQ(engine->BrowsePublications(VEXIPLMNavReference_var(reference), components), S_OK);

    EXPECT_EQ(NamesOf(*session, components), c.components);
    EXPECT_EQ(TakeTrace(), c.trace);
    reference->Release();
    ReleaseAndExpectBalanced();
    session->Uninstall();
  }
}

}  // namespace
}  // namespace lucompat_test::scope
