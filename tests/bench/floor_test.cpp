// The bare walk and the bare check make the host calls of the engine's editor
// check, in its order, and the same AddRef and Release calls; the bare check
// gives the objects, identificators and types back in the engine's order too
// (when a reference goes back decides whether it is still in the cache):
// otherwise the benchmarks' ratios over them would not tell what the engine
// adds.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "LuCompatibilityIntCmdEngine.h"
#include "bare_walk.h"
#include "hostsim/ops.h"
#include "hostsim/session.h"
#include "hostsim/values.h"
#include "sessions.h"

namespace lucompat_bench {
namespace {

struct Recorded {
  std::vector<std::string> calls;     // "<op> <object> <result>", in order
  std::vector<std::string> released;  // "release <object>", in order
  std::uint64_t add_refs = 0;
  std::uint64_t releases = 0;
};

/// Runs `run` on `session` with its call log recording.
template <class Run>
Recorded Record(hostsim::Session& session, Run run) {
  session.ClearCalls();
  session.ClearLifetimes();
  session.RecordCalls(true);
  session.RecordLifetimes(true);
  const hostsim::ReferenceCallCount before = hostsim::ReferenceCalls();
  run();
  const hostsim::ReferenceCallCount after = hostsim::ReferenceCalls();
  session.RecordLifetimes(false);
  session.RecordCalls(false);
  Recorded recorded;
  for (const hostsim::Session::Call& call : session.calls()) recorded.calls.push_back(hostsim::Session::CallText(call));
  for (const std::string& event : session.lifetimes())
    if (event.rfind("release ", 0) == 0) recorded.released.push_back(event);
  session.ClearLifetimes();
  recorded.add_refs = after.add_refs - before.add_refs;
  recorded.releases = after.releases - before.releases;
  session.ClearCalls();
  return recorded;
}

struct Case {
  Shape shape;
  std::size_t size;
};

class FloorTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    built = BuildSession(GetParam().shape, GetParam().size);
    built.session->settings().trace = false;
    built.session->Install();
  }
  void TearDown() override { built.session->Uninstall(); }

  Recorded EngineCheck() {
    return Record(*built.session, [] {
      auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
      VEXUnicodeString key("");
      EXPECT_EQ(engine->CheckObjectsInEditor(key, 0), S_OK);
      EXPECT_EQ(key, "No_Err");
    });
  }

  BuiltSession built;
};

TEST_P(FloorTest, BareCheckMakesTheEngineCallsInOrder) {
  const Recorded engine = EngineCheck();
  ASSERT_TRUE(built.session->Balanced());
  std::size_t identificators = 0;
  const Recorded bare = Record(*built.session, [&] { identificators = BareCheck(); });
  EXPECT_TRUE(built.session->Balanced());
  EXPECT_EQ(identificators, built.expected.identificators);

  EXPECT_EQ(bare.calls, engine.calls);
  EXPECT_EQ(bare.released, engine.released);
  EXPECT_EQ(bare.add_refs, engine.add_refs);
  EXPECT_EQ(bare.releases, engine.releases);
}

TEST_P(FloorTest, BareWalkMakesTheExpansionCallsInOrder) {
  const Recorded engine = EngineCheck();
  std::size_t components = 0;
  const Recorded walk = Record(*built.session, [&] { components = BareWalk(); });
  EXPECT_TRUE(built.session->Balanced());
  EXPECT_EQ(components, built.expected.components);

  // The editor entry's calls up to the end of the root expansion, which the
  // walk makes alone; then the entry asks every component for its
  // identificator.
  ASSERT_LT(walk.calls.size(), engine.calls.size());
  EXPECT_EQ(walk.calls, std::vector<std::string>(engine.calls.begin(), engine.calls.begin() + walk.calls.size()));
  EXPECT_EQ(engine.calls[walk.calls.size()].rfind("GetAdpID ", 0), 0u) << engine.calls[walk.calls.size()];

  // The AddRef and Release calls of the root expansion, made by the engine's
  // own expansion of the edited root, with the entry's hold on the root and
  // its release of every component.
  const Recorded expansion = Record(*built.session, [] {
    VEXListPtrVEXIPLMComponent roots(0);
    ASSERT_EQ(VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(VEXFrmEditor::GetCurrentEditor(), roots),
              S_OK);
    ASSERT_EQ(roots.Size(), 1);
    LuCompatibilityIntCmdEngine expanding;
    VEXListPtrVEXIPLMComponent collected(0);
    EXPECT_EQ(expanding.GetComponentsUnderRoot(roots[1], collected), S_OK);
    roots[1]->Release();
    for (int i = 1; i <= collected.Size(); ++i) collected[i]->Release();
    collected.RemoveAll(hostsim::kEmptyOnly);
    roots.RemoveAll(hostsim::kEmptyOnly);
  });
  EXPECT_TRUE(built.session->Balanced());
  EXPECT_EQ(walk.add_refs, expansion.add_refs);
  EXPECT_EQ(walk.releases, expansion.releases);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FloorTest,
                         ::testing::Values(Case{Shape::ReferenceTree, 1000}, Case{Shape::OccurrenceTree, 1000},
                                           Case{Shape::Chain, 40}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           switch (param.param.shape) {
                             case Shape::ReferenceTree:
                               return std::string("ReferenceTree");
                             case Shape::OccurrenceTree:
                               return std::string("OccurrenceTree");
                             case Shape::Chain:
                               return std::string("Chain");
                             case Shape::Identifiers:
                               break;
                           }
                           return std::string("Identifiers");
                         });

}  // namespace
}  // namespace lucompat_bench
