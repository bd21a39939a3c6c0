#include <gtest/gtest.h>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

class SessionTest : public HostTest {};

TEST_F(SessionTest, ReferenceChildrenAreHandedOutOneReferenceEach) {
  b.Reference("R").Children({"I1", hostsim::kNull, "P1"});
  b.Instance("I1").Of("A");
  b.Reference("A");
  b.RepInstance("P1").Of("Q");
  b.RepReference("Q");
  Build();

  void* p = nullptr;
  ASSERT_EQ(session->Component("R")->QueryInterface(IID_VEXIPLMNavReference, &p), S_OK);
  auto* reference = static_cast<VEXIPLMNavReference*>(p);
  VEXListPtrVEXIPLMNavEntity children;
  int options = 0;
  ASSERT_EQ(reference->ListChildren(children, &options, 0), S_OK);
  ASSERT_EQ(children.Size(), 3);
  EXPECT_EQ(session->NameOf(children[1]), "I1");
  EXPECT_EQ(children[2], nullptr);
  EXPECT_EQ(session->NameOf(children[3]), "P1");
  EXPECT_EQ(session->Imbalances(),
            (std::vector<hostsim::Session::Imbalance>{{"R", 1}, {"I1", 1}, {"P1", 1}}));
  children[1]->Release();
  children[3]->Release();
  reference->Release();
  ExpectBalanced();
}

}  // namespace
}  // namespace lucompat_test
