#include <gtest/gtest.h>

#include <functional>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

using hostsim::kNull;
using hostsim::Op;
using hostsim::OpKey;

TEST(OpNameTest, NamesRoundTrip) {
  const char* names[] = {"GetAdpID",
                         "GetAdpType",
                         "QueryInterface:VEXIPLMComponent",
                         "QueryInterface:VEXIPLMNavRepReference",
                         "QueryInterface:PLMIPublication",
                         "ListChildren",
                         "GetReferenceInstanceOf",
                         "GetRepReferenceInstanceOf",
                         "GetRelatedInstance",
                         "GetRelatedReference",
                         "ListPublications",
                         "Next@1",
                         "Next@12",
                         "ComponentId",
                         "GetTodoStatus",
                         "CheckIsBestSoFar",
                         "GetAdpIdentificatorFromPLMID",
                         "GetPLMCompFromAdpIdentificator",
                         "GetPLMCompInNavTOS",
                         "AddElement",
                         "CompleteAndOpen",
                         "GetEditedRootPLMComponents",
                         "SetSelectedObjects",
                         "GetObjectManager",
                         "IsAttachedToWorkspace@1",
                         "IsAttachedToWorkspace@0",
                         "GetBSFMinors"};
  for (const char* name : names) {
    std::optional<OpKey> key = hostsim::ParseOpName(name);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(hostsim::OpName(*key), name);
  }
  EXPECT_EQ(hostsim::ParseOpName("Next@2"), (OpKey{Op::Next, 2}));
  EXPECT_EQ(hostsim::ParseOpName("IsAttachedToWorkspace@0"), (OpKey{Op::IsAttachedToWorkspace, 0}));
  for (const char* bad : {"", "Next", "Next@0", "Next@x", "Next@01", "IsAttachedToWorkspace", "IsAttachedToWorkspace@2",
                          "QueryInterface", "QueryInterface:VEXIUnknown", "getadpid", "GetAdpID "})
    EXPECT_FALSE(hostsim::ParseOpName(bad)) << bad;
}

TEST(BuilderErrorTest, NamesThePlaceOfTheProblem) {
  struct Case {
    std::function<void(hostsim::SessionBuilder&)> fill;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& b) {
         b.Reference("R").Children({"A", kNull, "X"});
         b.Instance("A");
       },
       "/objects/R/children/2", "unknown object \"X\""},
      {[](auto& b) { b.Instance("I").Of("Z"); }, "/objects/I/of", "unknown object \"Z\""},
      {[](auto& b) { b.Occurrence("O").Reference("Z"); }, "/objects/O/reference", "unknown object \"Z\""},
      {[](auto& b) { b.Reference("R").Publications({"U"}); }, "/objects/R/publications/0", "unknown object \"U\""},
      {[](auto& b) {
         b.Reference("R").Opens({kNull, "U"});
       },
       "/objects/R/opens/1", "unknown object \"U\""},
      {[](auto& b) {
         b.Reference("a/b");
         b.Editor({"a/b", "Q"});
       },
       "/editor/roots/1", "unknown object \"Q\""},
      {[](auto& b) {
         b.Reference("R");
         b.Instance("R");
       },
       "/objects/R", "duplicate object id \"R\""},
      {[](auto& b) {
         b.Type("A", "B");
         b.Type("B", "C");
         b.Type("C", "A");
       },
       "/types/A", "cycle in the type hierarchy at \"A\""},
      {[](auto& b) { b.Reference("R").Fail("GetAdpID").Fail("Frobnicate"); }, "/objects/R/fail/1",
       "unknown operation \"Frobnicate\""},
      {[](auto& b) { b.Reference("R").Result("Next@0", 1); }, "/objects/R/results/Next@0",
       "unknown operation \"Next@0\""},
      {[](auto& b) { b.Reference("R").Fail("GetBSFMinors"); }, "/objects/R/fail/0",
       "\"GetBSFMinors\" is a host-wide operation, not one of object \"R\""},
      {[](auto& b) { b.Fail("GetAdpID"); }, "/host/fail/0",
       "\"GetAdpID\" is an operation of objects, not a host-wide one"},
      {[](auto& b) { b.Result("IsAttachedToWorkspace@3", 1); }, "/host/results/IsAttachedToWorkspace@3",
       "unknown operation \"IsAttachedToWorkspace@3\""},
      // A link field the object's kind has not (the session file refuses the same).
      {[](auto& b) { b.Instance("I").Children({}); }, "/objects/I/children",
       "key \"children\" does not apply to an object of kind \"instance\""},
      {[](auto& b) { b.Reference("R").Of("R"); }, "/objects/R/of",
       "key \"of\" does not apply to an object of kind \"reference\""},
      {[](auto& b) { b.Instance("I").Instance("I"); }, "/objects/I/instance",
       "key \"instance\" does not apply to an object of kind \"instance\""},
      {[](auto& b) { b.RepReference("Q").Reference("Q"); }, "/objects/Q/reference",
       "key \"reference\" does not apply to an object of kind \"rep_reference\""},
      {[](auto& b) { b.Document("D").Publications({}); }, "/objects/D/publications",
       "key \"publications\" does not apply to an object of kind \"document\""},
  };
  for (const Case& c : cases) {
    hostsim::SessionBuilder b;
    try {
      c.fill(b);
      b.Build();
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const hostsim::BuildError& e) {
      EXPECT_EQ(e.path, c.path);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A refused duplicate leaves the builder as it was: the objects added after
// it, through the index growing, keep their own links.
TEST(BuilderTest, BuildingGoesOnAfterARefusedDuplicate) {
  hostsim::SessionBuilder b;
  b.Reference("R");
  EXPECT_THROW(b.Instance("R"), hostsim::BuildError);
  std::vector<hostsim::Link> children;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "I" + std::to_string(i);
    b.Instance(id).Of("R");
    children.emplace_back(id);
  }
  b.Object("R").Children(children);
  EXPECT_THROW(b.Instance("I7"), hostsim::BuildError);
  auto session = b.Build();
  ASSERT_EQ(session->object_count(), 101u);
  EXPECT_NE(session->Find("R"), nullptr);
  for (const hostsim::Link& child : children) EXPECT_NE(session->Find(*child), nullptr) << *child;
  EXPECT_EQ(session->Find("I100"), nullptr);
}

TEST(BuilderTest, CyclesInTheProductStructureAreAllowed) {
  hostsim::SessionBuilder b;
  b.Reference("R").Children({"I"});
  b.Instance("I").Of("R");
  b.Type("Leaf", std::nullopt);
  auto session = b.Build();
  EXPECT_EQ(session->object_count(), 2u);
  EXPECT_TRUE(session->Balanced());
}

}  // namespace
}  // namespace lucompat_test
