// Occurrence level step: what one level contributes to the component list
// and to the next level, the trace, and the references.
#include <functional>

#include "scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;
using hostsim::Link;

// Runs one CheckUnderOccurrence call on a hand-made level and checks what it leaves behind: the
// appended components, the occurrences handed on in `next`, and the trace. A test describes its
// objects through `b`, calls Start, runs Step, compares names and trace, and then gives the
// references back. `components` and `next` live in the fixture because their entries must survive
// Step, which releases just the level it built. The failure table reuses one example tree and
// varies the fault or the level from row to row.
class OccurrenceStepTest : public EngineTest {
 protected:
  /// Runs the step on the occurrences `ids` (kNull for a null element).
  HRESULT Step(const std::vector<Link>& ids) {
    // The list owns a reference for every non-null element, obtained by Query. They are released
    // after the call, so the step can use the elements throughout and must hold its own reference
    // on whatever it puts in `next`.
    VEXListPtrVEXIPLMNavOccurrence level(0);
    for (const Link& id : ids)
      level.Append(id ? Query<VEXIPLMNavOccurrence>(*session, *id, IID_VEXIPLMNavOccurrence) : nullptr);
    const HRESULT result = engine->CheckUnderOccurrence(level, components, next);
    ReleaseAll(level);
    return result;
  }
  // Both lists are emptied before the balance check, since a reference still held by an entry
  // would show up there as a leak. The table test also relies on this: it compares whole lists, so
  // leftovers of one row would break the next.
  void ReleaseAndExpectBalanced() {
    ReleaseAll(components);
    ReleaseAll(next);
    ExpectBalancedAfterDestroy();
  }
  /// O holds C1 (instance I1 of A, which carries U1) and C2 (instance I2 of
  /// B, without publications).
  void BuildExample() {
    b.Occurrence("O").Children({"C1", "C2"});
    b.Occurrence("C1").Instance("I1").Reference("A");
    b.Occurrence("C2").Instance("I2").Reference("B");
    b.Instance("I1");
    b.Instance("I2");
    b.Reference("A").Publications({"U1"});
    b.Reference("B");
    b.Publication("U1");
  }

  VEXListPtrVEXIPLMComponent components{0};
  VEXListPtrVEXIPLMNavOccurrence next{0};
};

TEST_F(OccurrenceStepTest, ChildrenInOrder) {
  BuildExample();
  Start();

  EXPECT_EQ(Step({"O"}), S_OK);

  // Within a child the order is instance, reference, publications of the reference; C1 is finished
  // completely before C2 starts.
  EXPECT_EQ(NamesOf(*session, components), (Names{"I1", "A", "U1", "I2", "B"}));
  EXPECT_EQ(NamesOf(*session, next), (Names{"C1", "C2"}));
  // OccEnter carries the size of the level, OccHas the number of children, and OccLeave the number
  // of occurrences passed on, here 1, 2 and 2.
  EXPECT_EQ(TakeTrace(), Concat({{OccEnter(1), OccHas(2), OccInstance()},
                                 Publications(1),
                                 {OccInstance()},
                                 NoPublications(),
                                 {OccLeave(2)}}));
  ReleaseAndExpectBalanced();
}

struct OccurrenceCase {
  const char* name;
  // A null element still counts: {kNull, "C1"} traces OccEnter(2), and the warning calls the null
  // element number 1, so positions start at one.
  std::vector<Link> level;
  // Applied on top of BuildExample, so a row states just its difference from the example.
  std::function<void(hostsim::SessionBuilder&)> fault;
  Names components;
  Names next;
  Lines trace;
};

// A child reaches `next` when its reference was appended, whatever happened to its instance.
// Without I1, C1 is still passed on; without the component of A it is not, although U1 is still
// collected.
const OccurrenceCase kCases[] = {
    {"NullElementOfTheLevel",
     {kNull, "C1"},
     [](hostsim::SessionBuilder&) {},
     {},
     {},
     {OccEnter(2), Warning(kOcc + "Impossible to get the occurence 1 of the list\n"), OccNoChildren(), OccLeave(0)}},
    {"ListingFails",
     {"O"},
     [](hostsim::SessionBuilder& b) { b.Object("O").Fail("ListChildren"); },
     {},
     {},
     {OccEnter(1), OccNoChildren(), OccLeave(0)}},
    {"ChildWithoutInstance",
     {"O"},
     [](hostsim::SessionBuilder& b) { b.Object("C1").Fail("GetRelatedInstance"); },
     {"A", "U1", "I2", "B"},
     {"C1", "C2"},
     Concat({{OccEnter(1), OccHas(2)}, Publications(1), {OccInstance()}, NoPublications(), {OccLeave(2)}})},
    {"InstanceWithoutComponent",
     {"O"},
     [](hostsim::SessionBuilder& b) { b.Object("I1").Fail("QueryInterface:VEXIPLMComponent"); },
     {"A", "U1", "I2", "B"},
     {"C1", "C2"},
     Concat({{OccEnter(1), OccHas(2), Warning(kOcc + "Impossible to get the plmcomponent of the instance")},
             Publications(1),
             {OccInstance()},
             NoPublications(),
             {OccLeave(2)}})},
    {"ReferenceWithoutComponentKeepsPublicationsAndIsNotPassedOn",
     {"O"},
     [](hostsim::SessionBuilder& b) { b.Object("A").Fail("QueryInterface:VEXIPLMComponent"); },
     {"I1", "U1", "I2", "B"},
     {"C2"},
     Concat({{OccEnter(1), OccHas(2), OccInstance(),
              Warning(kOcc + "Impossible to get the plmcomponent of the reference\n")},
             Publications(1),
             {OccInstance()},
             NoPublications(),
             {OccLeave(1)}})},
    {"ChildWithoutReference",
     {"O"},
     [](hostsim::SessionBuilder& b) { b.Object("C2").Fail("GetRelatedReference"); },
     {"I1", "A", "U1", "I2"},
     {"C1"},
     Concat({{OccEnter(1), OccHas(2), OccInstance()}, Publications(1), {OccInstance(), OccLeave(1)}})},
    {"NullChildIsSkipped",
     {"O"},
     [](hostsim::SessionBuilder& b) {
       // Replaces the children C1 and C2 of the example. The null child is included in OccHas(2)
       // but yields no component and no warning, and OccLeave(1) counts C2 alone.
       b.Object("O").Children({kNull, "C2"});
     },
     {"I2", "B"},
     {"C2"},
     Concat({{OccEnter(1), OccHas(2), OccInstance()}, NoPublications(), {OccLeave(1)}})},
    {"SameChildTwice",
     {"O"},
     [](hostsim::SessionBuilder& b) {
       // Duplicates are kept: C2 is processed twice and appears twice in both lists, with a
       // reference to give back for each entry.
       b.Object("O").Children({"C2", "C2"});
     },
     {"I2", "B", "I2", "B"},
     {"C2", "C2"},
     Concat({{OccEnter(1), OccHas(2), OccInstance()},
             NoPublications(),
             {OccInstance()},
             NoPublications(),
             {OccLeave(2)}})},
};

TEST_F(OccurrenceStepTest, FailuresStayLocal) {
  for (const OccurrenceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BuildExample();
    c.fault(b);
    Start();

    // Every row expects S_OK, even when the listing itself fails; a lost object shows in the lists
    // and the trace, not in the result.
    EXPECT_EQ(Step(c.level), S_OK);

    EXPECT_EQ(NamesOf(*session, components), c.components);
    EXPECT_EQ(NamesOf(*session, next), c.next);
    EXPECT_EQ(TakeTrace(), c.trace);
    ReleaseAndExpectBalanced();
    // Ends this row's session so that the next row can describe its tree afresh and start again.
    session->Uninstall();
  }
}

// An empty level is the one input in these tests that makes the step fail. The enter line is
// written before the check, and no leave line follows the error.
TEST_F(OccurrenceStepTest, EmptyLevelFails) {
  Start();
  EXPECT_EQ(Step({}), E_FAIL);
  EXPECT_EQ(TakeTrace(), (Lines{OccEnter(0), Error(kOcc + "No occurrence to check \n")}));
  EXPECT_EQ(components.Size(), 0);
  EXPECT_EQ(next.Size(), 0);
  ReleaseAndExpectBalanced();
}

}  // namespace
}  // namespace lucompat_test::scope
