// Reference level step: what one level contributes to the component list and
// to the next level, the trace, and the references.
#include <functional>

#include "scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;
using hostsim::Link;

// Runs one CheckUnderReference call on a hand-made level and checks the appended components, the
// references handed on in `next`, and the trace. Children come in two kinds, instances that lead
// to a reference and representation instances that lead to a representation reference, and the
// tests follow both paths to the publications at their end. Objects are described through `b`
// before Start; Step then builds the level, and the results are compared before the lists are
// released. The failure table breaks one link of these paths at a time.
class ReferenceStepTest : public EngineTest {
 protected:
  /// Runs the step on the references `ids` (kNull for a null element).
  HRESULT Step(const std::vector<Link>& ids) {
    // The level owns what Query returned and gives it back after the call, so entries of `next`
    // must carry references of their own to stay valid once Step returns.
    VEXListPtrVEXIPLMNavReference level(0);
    for (const Link& id : ids)
      level.Append(id ? Query<VEXIPLMNavReference>(*session, *id, IID_VEXIPLMNavReference) : nullptr);
    const HRESULT result = engine->CheckUnderReference(level, components, next);
    ReleaseAll(level);
    return result;
  }
  // Empties the lists first, because their entries hold references that the balance check would
  // otherwise report; the table test also needs them empty for its next row.
  void ReleaseAndExpectBalanced() {
    ReleaseAll(components);
    ReleaseAll(next);
    ExpectBalancedAfterDestroy();
  }

  VEXListPtrVEXIPLMComponent components{0};
  VEXListPtrVEXIPLMNavReference next{0};
};

// These texts are compared in full, including the spaces and line ends inside the quotes.
const TraceLine kIsInstance = Log(kRef + "This is an instance \n");
const TraceLine kInstanceAdded = Log(kRef + "An Instance has been added to the component list\n");
const TraceLine kReferenceAdded = Log(kRef + "A reference has been added to the component list \n");
// Written for any non-null child that is not an instance, before it is known to be a
// representation: the unrelated object X gets this line too.
const TraceLine kIsRep = Log(kRef + "This must be a representation of reference \n");
const TraceLine kRepInstanceAdded = Log(kRef + "An Instance of Representation has been added to the component list\n");
const TraceLine kRepRefAdded = Log(kRef + "A RepRef Component has been added to the component list \n");
const TraceLine kNoRepComponent =
    Warning(kRef + "Impossible to get the plmcomponent of the instance of representation\n");
// Shared by both paths: it appears when a reference has no component and also when a
// representation reference has none.
const TraceLine kNoPLMComponent = Warning(kRef + "Get PLMComponent aborts \n");

TEST_F(ReferenceStepTest, InstancesAndRepresentationInOrder) {
  b.Reference("R").Children({"I1", "P", "I2"}).Publications({"UR"});
  b.Instance("I1").Of("A");
  b.RepInstance("P").Of("Q");
  b.Instance("I2").Of("B");
  b.Reference("A");
  b.Reference("B");
  b.RepReference("Q").Publications({"U1", "U2"});
  for (const char* id : {"UR", "U1", "U2"}) b.Publication(id);
  Start();

  EXPECT_EQ(Step({"R"}), S_OK);

  // Each child is followed directly by what it leads to, so U1 and U2 come right after Q. The
  // publications of R itself come last, after all its children.
  EXPECT_EQ(NamesOf(*session, components), (Names{"I1", "A", "P", "Q", "U1", "U2", "I2", "B", "UR"}));
  // Q is missing here: only the references behind instances go on to the next level, while a
  // representation ends where it is found.
  EXPECT_EQ(NamesOf(*session, next), (Names{"A", "B"}));
  // RefHas takes the position of the reference in the level, counted from one, and its number of
  // children: R is number 1 and has 3. Unlike the occurrence step, this one writes no leave line.
  EXPECT_EQ(TakeTrace(), Concat({{RefEnter(1), RefHas(1, 3)},
                                 RefInstance(),
                                 {kIsRep, kRepInstanceAdded, kRepRefAdded},
                                 Publications(2),
                                 RefInstance(),
                                 Publications(1)}));
  ReleaseAndExpectBalanced();
}

// One reference R with one or two children, one of which fails somewhere; the
// failure costs its lines and nothing else.
struct LocalFailure {
  const char* name;
  std::vector<Link> children;
  // Applied after the common objects are described, so it can break or redirect any of them.
  std::function<void(hostsim::SessionBuilder&)> fault;
  Names components;
  Names next;
  Lines trace;  // after the enter line
};

// What is lost depends on where the path breaks. Without the component of I1, A is still appended
// and passed on; without the component of A, I1 stays but `next` is empty. Without the component
// of Q its publications are still collected, but without its entity interface they are not. In the
// last row the listing of R fails, and then its own publication U is not browsed either.
const LocalFailure kLocalFailures[] = {
    {"InstanceWithoutComponent",
     {"I1"},
     [](hostsim::SessionBuilder& b) { b.Object("I1").Fail("QueryInterface:VEXIPLMComponent"); },
     {"A"},
     {"A"},
     Concat({{RefHas(1, 1), kIsInstance, Warning(kRef + "Impossible to get the plmcomponent of the instance\n"),
              kReferenceAdded},
             NoPublications()})},
    {"NoReferenceBehindInstance",
     {"I1"},
     [](hostsim::SessionBuilder& b) { b.Object("I1").Fail("GetReferenceInstanceOf"); },
     {"I1"},
     {},
     Concat({{RefHas(1, 1), kIsInstance, kInstanceAdded, Warning(kRef + "GetReferenceInstanceOf aborts \n")},
             NoPublications()})},
    {"ReferenceWithoutComponentIsNotPassedOn",
     {"I1"},
     [](hostsim::SessionBuilder& b) { b.Object("A").Fail("QueryInterface:VEXIPLMComponent"); },
     {"I1"},
     {},
     Concat({{RefHas(1, 1), kIsInstance, kInstanceAdded, kNoPLMComponent}, NoPublications()})},
    {"NeitherInstanceNorRepInstance",
     {"X", "I1"},
     [](hostsim::SessionBuilder&) {},
     {"I1", "A"},
     {"A"},
     Concat({{RefHas(1, 2), kIsRep, kNoRepComponent, Warning(kRef + "Get Representation of Instance Aborts \n")},
             RefInstance(),
             NoPublications()})},
    {"NullChildIsSkipped",
     {kNull, "I1"},
     [](hostsim::SessionBuilder&) {},
     {"I1", "A"},
     {"A"},
     Concat({{RefHas(1, 2)}, RefInstance(), NoPublications()})},
    {"RepInstanceWithoutComponent",
     {"P"},
     [](hostsim::SessionBuilder& b) { b.Object("P").Fail("QueryInterface:VEXIPLMComponent"); },
     {"Q", "U"},
     {},
     Concat({{RefHas(1, 1), kIsRep, kNoRepComponent, kRepRefAdded}, Publications(1), NoPublications()})},
    {"NoRepReference",
     {"P"},
     [](hostsim::SessionBuilder& b) { b.Object("P").Fail("GetRepReferenceInstanceOf"); },
     {"P"},
     {},
     Concat({{RefHas(1, 1), kIsRep, kRepInstanceAdded, Warning(kRef + "GetRepReferenceInstanceOf Aborts \n")},
             NoPublications()})},
    {"RepReferenceWithoutEntity",
     {"P"},
     [](hostsim::SessionBuilder& b) { b.Object("Q").Fail("QueryInterface:VEXIPLMNavEntity"); },
     {"P"},
     {},
     Concat({{RefHas(1, 1), kIsRep, kRepInstanceAdded, Warning(kRef + "Get VEXIPLMNavEntity aborts \n")},
             NoPublications()})},
    {"RepReferenceWithoutComponentStillHasItsPublications",
     {"P"},
     [](hostsim::SessionBuilder& b) { b.Object("Q").Fail("QueryInterface:VEXIPLMComponent"); },
     {"P", "U"},
     {},
     Concat({{RefHas(1, 1), kIsRep, kRepInstanceAdded, kNoPLMComponent}, Publications(1), NoPublications()})},
    {"RepReferenceWithoutPublications",
     {"P"},
     [](hostsim::SessionBuilder& b) {
       // The common Q has a publication, so this row adds a bare Q2 and points P at it instead; Q
       // stays described but is not reached.
       b.RepReference("Q2");
       b.Object("P").Of("Q2");
     },
     {"P", "Q2"},
     {},
     Concat({{RefHas(1, 1), kIsRep, kRepInstanceAdded, kRepRefAdded},
             {Enter(kPub), Log(kPub + " -  No publication under entity"), Leave(kPub)},
             NoPublications()})},
    {"ListingFailsAndNoPublicationsAreCollected",
     {"I1"},
     [](hostsim::SessionBuilder& b) { b.Object("R").Fail("ListChildren").Publications({"U"}); },
     {},
     {},
     {RefNoChildren(1)}},
};

TEST_F(ReferenceStepTest, FailuresStayLocal) {
  for (const LocalFailure& c : kLocalFailures) {
    SCOPED_TRACE(c.name);
    // The children differ per row, while the objects below are the same for all rows, whether a
    // row reaches them or not.
    b.Reference("R").Children(c.children);
    b.Instance("I1").Of("A");
    b.Reference("A");
    b.RepInstance("P").Of("Q");
    b.RepReference("Q").Publications({"U"});
    b.Publication("U");
    // Neither an instance nor a representation instance, for the row that needs a child of the
    // wrong kind.
    b.Other("X");
    c.fault(b);
    Start();

    // A level with an element succeeds even if nothing could be collected from it, as in the row
    // whose listing fails.
    EXPECT_EQ(Step({"R"}), S_OK);

    EXPECT_EQ(NamesOf(*session, components), c.components);
    EXPECT_EQ(NamesOf(*session, next), c.next);
    // The level is R alone in every row, so the enter line is the same and the table leaves it
    // out.
    EXPECT_EQ(TakeTrace(), Concat({{RefEnter(1)}, c.trace}));
    ReleaseAndExpectBalanced();
    // The next row describes R and its children again, which needs a new session.
    session->Uninstall();
  }
}

TEST_F(ReferenceStepTest, EmptyLevelFails) {
  Start();
  EXPECT_EQ(Step({}), E_FAIL);
  // The enter line comes before the check for an empty level, and the error is the last line.
  EXPECT_EQ(TakeTrace(), (Lines{RefEnter(0), Error(kRef + "No reference to check \n")}));
  EXPECT_EQ(components.Size(), 0);
  EXPECT_EQ(next.Size(), 0);
  ReleaseAndExpectBalanced();
}

TEST_F(ReferenceStepTest, NullElementsAreSkippedSilently) {
  b.Reference("B").Children({"I"});
  b.Instance("I").Of("C");
  b.Reference("C");
  Start();
  // The nulls around B show that a null is passed over at either end of the level and does not end
  // the loop.
  EXPECT_EQ(Step({kNull, "B", kNull}), S_OK);
  EXPECT_EQ(NamesOf(*session, components), (Names{"I", "C"}));
  EXPECT_EQ(NamesOf(*session, next), (Names{"C"}));
  // RefEnter(3) counts the nulls, and B keeps its position in RefHas(2, 1), second element with
  // one child. No warning is written for a null, whereas the occurrence step writes one.
  EXPECT_EQ(TakeTrace(), Concat({{RefEnter(3), RefHas(2, 1)}, RefInstance(), NoPublications()}));
  ReleaseAndExpectBalanced();
}

}  // namespace
}  // namespace lucompat_test::scope
