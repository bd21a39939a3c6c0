// Root expansion: the order of the component list, the whole trace, the
// result, the occurrence-mode flag and the reference balance.
#include "scope_util.h"

namespace lucompat_test::scope {
namespace {

class RootExpansionTest : public EngineTest {
 protected:
  /// Expands root `id` (null for "") into `out`.
  HRESULT Expand(std::string_view id) {
    return engine->GetComponentsUnderRoot(id.empty() ? nullptr : session->Component(id), out);
  }
  /// Gives back the entries the expansion appended, destroys the engine and
  /// expects every reference back.
  void ReleaseAndExpectBalanced() {
    ReleaseAll(out);
    ExpectBalancedAfterDestroy();
  }
  unsigned char Flag() const { return lucompat_inspect::OccurrenceMode(*engine); }

  VEXListPtrVEXIPLMComponent out{0};
};

TEST_F(RootExpansionTest, ReferenceTreeBreadthFirst) {
  b.Reference("R").Children({"I1", "I2"}).Publications({"UR"});
  b.Instance("I1").Of("A");
  b.Instance("I2").Of("B");
  b.Reference("A").Children({"I3"}).Publications({"UA"});
  b.Instance("I3").Of("C");
  b.Reference("B");
  b.Reference("C");
  b.Publication("UR");
  b.Publication("UA");
  Start();

  EXPECT_EQ(Expand("R"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "B", "UR", "I3", "C", "UA"}));
  EXPECT_EQ(TakeTrace(), Concat({{RootEnter(), RefEnter(1), RefHas(1, 2)},
                                 RefInstance(),
                                 RefInstance(),
                                 Publications(1),
                                 {RefEnter(2), RefHas(1, 1)},
                                 RefInstance(),
                                 Publications(1),
                                 {RefNoChildren(2), RefEnter(1), RefNoChildren(1), RootLeave(9)}}));
  EXPECT_EQ(Flag(), 0);
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, OccurrenceTreeBreadthFirstSetsTheFlag) {
  b.Occurrence("R").Children({"O1", "O2"});
  b.Occurrence("O1").Instance("I1").Reference("A").Children({"O3"});
  b.Occurrence("O2").Instance("I2").Reference("B");
  b.Occurrence("O3").Instance("I3").Reference("C");
  for (const char* id : {"I1", "I2", "I3"}) b.Instance(id);
  b.Reference("A").Publications({"U"});
  b.Reference("B");
  b.Reference("C");
  b.Publication("U");
  Start();

  EXPECT_EQ(Expand("R"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "U", "I2", "B", "I3", "C"}));
  EXPECT_EQ(TakeTrace(),
            Concat({{RootEnter(), SilverEditor(), OccEnter(1), OccHas(2), OccInstance()},
                    Publications(1),
                    {OccInstance()},
                    NoPublications(),
                    {OccLeave(2), OccEnter(2), OccHas(1), OccInstance()},
                    NoPublications(),
                    {OccNoChildren(), OccLeave(1), OccEnter(1), OccNoChildren(), OccLeave(0), RootLeave(8)}}));
  EXPECT_EQ(Flag(), 1);
  ReleaseAndExpectBalanced();
}

// The roots that end before any level or after the first: what stays in the
// list, the result, the flag and the whole trace.
struct ShortRootCase {
  const char* name;
  void (*build)(hostsim::SessionBuilder&);
  const char* root;  // "" for a null root
  HRESULT result;
  Names entries;
  unsigned char flag;
  Lines trace;
};

const ShortRootCase kShortRoots[] = {
    {"NullRoot",
     [](hostsim::SessionBuilder&) {},
     "",
     E_FAIL,
     {},
     0,
     {RootEnter(), Error(kRoot + " - No Root as entrance point")}},
    {"ReferenceWithoutChildren",
     [](hostsim::SessionBuilder& b) { b.Reference("R"); },
     "R",
     S_OK,
     {"R"},
     0,
     {RootEnter(), RefEnter(1), RefNoChildren(1), RootLeave(1)}},
    {"OccurrenceWithoutChildren",
     [](hostsim::SessionBuilder& b) { b.Occurrence("R"); },
     "R",
     E_FAIL,
     {"R"},
     1,
     {RootEnter(), SilverEditor(),
      Error(kRoot + " - No children under occurrence (Root may need Open and Expand All)")}},
    {"OccurrenceWhoseListingFails",
     [](hostsim::SessionBuilder& b) {
       b.Occurrence("R").Children({"O"}).Fail("ListChildren");
       b.Occurrence("O");
     },
     "R",
     E_FAIL,
     {"R"},
     1,
     {RootEnter(), SilverEditor(),
      Error(kRoot + " - No children under occurrence (Root may need Open and Expand All)")}},
    {"StandaloneRepresentation",
     [](hostsim::SessionBuilder& b) {
       b.RepReference("Q").Publications({"U"});
       b.Publication("U");
     },
     "Q",
     S_OK,
     {"Q", "Q"},
     0,
     {RootEnter(), Log(kRoot + " - This is a standalone rep"),
      Log(kRoot + " - A Rep Reference has just been added to the component list")}},
    {"NoneOfTheThree",
     [](hostsim::SessionBuilder& b) { b.Other("X").Result("QueryInterface:VEXIPLMNavOccurrence", E_INVALIDARG); },
     "X",
     E_INVALIDARG,
     {"X"},
     0,
     {RootEnter(),
      Error(kRoot + " - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence or VEXIPLMNavRepReference")}},
    // The occurrence query succeeds but gives no interface: the root was not
    // expanded, which is a failure whatever that query answered.
    {"NoneOfTheThreeWhenTheOccurrenceQueryAnswersNull",
     [](hostsim::SessionBuilder& b) {
       b.Other("X")
           .AnswerNull("QueryInterface:VEXIPLMNavOccurrence")
           .AnswerNull("QueryInterface:VEXIPLMNavRepReference");
     },
     "X",
     E_FAIL,
     {"X"},
     0,
     {RootEnter(),
      Error(kRoot + " - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence or VEXIPLMNavRepReference")}},
};

TEST_F(RootExpansionTest, RootsThatEndEarly) {
  for (const ShortRootCase& c : kShortRoots) {
    SCOPED_TRACE(c.name);
    c.build(b);
    Start();
    const HRESULT result = Expand(c.root);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(NamesOf(*session, out), c.entries);
    EXPECT_EQ(Flag(), c.flag);
    EXPECT_EQ(TakeTrace(), c.trace);
    ReleaseAndExpectBalanced();
    session->Uninstall();
  }
}

TEST_F(RootExpansionTest, StandaloneRepresentationWithoutComponent) {
  b.RepReference("Q");
  Start();
  VEXIPLMComponent* root = session->Component("Q");
  session->SetResult("Q", {hostsim::Op::QueryInterface, static_cast<int>(hostsim::Iface::Component)}, E_INVALIDARG);

  EXPECT_EQ(engine->GetComponentsUnderRoot(root, out), E_INVALIDARG);

  EXPECT_EQ(NamesOf(*session, out), (Names{"Q"}));
  EXPECT_EQ(TakeTrace(), (Lines{RootEnter(), Log(kRoot + " - This is a standalone rep")}));
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, EntriesAlreadyInTheListStayInFrontAndCount) {
  b.Reference("R").Children({"I"});
  b.Instance("I").Of("A");
  b.Reference("A");
  for (const char* id : {"P1", "P2", "P3", "P4", "P5"}) b.Other(id);
  Start();
  for (const char* id : {"P1", "P2", "P3", "P4", "P5"}) {
    session->Component(id)->AddRef();
    out.Append(session->Component(id));
  }

  EXPECT_EQ(Expand("R"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"P1", "P2", "P3", "P4", "P5", "R", "I", "A"}));
  EXPECT_EQ(TakeTrace().back(), RootLeave(8));
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, SharedSubAssemblyIsExpandedOncePerUse) {
  b.Reference("R").Children({"I1", "I2"});
  b.Instance("I1").Of("A");
  b.Instance("I2").Of("A");
  b.Reference("A").Children({"J"});
  b.Instance("J").Of("C");
  b.Reference("C");
  Start();

  EXPECT_EQ(Expand("R"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "A", "J", "C", "J", "C"}));
  EXPECT_EQ(TakeTrace(), Concat({{RootEnter(), RefEnter(1), RefHas(1, 2)},
                                 RefInstance(),
                                 RefInstance(),
                                 NoPublications(),
                                 {RefEnter(2), RefHas(1, 1)},
                                 RefInstance(),
                                 NoPublications(),
                                 {RefHas(2, 1)},
                                 RefInstance(),
                                 NoPublications(),
                                 {RefEnter(2), RefNoChildren(1), RefNoChildren(2), RootLeave(9)}}));
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, SharedSubAssemblyAtTwoDepthsIsNoCycle) {
  // A is used right under R and again two levels deeper, under B: the deeper
  // use is not below the first one.
  b.Reference("R").Children({"I1", "I2"});
  b.Instance("I1").Of("A");
  b.Instance("I2").Of("B");
  b.Reference("B").Children({"J1"});
  b.Instance("J1").Of("A");
  b.Reference("A").Children({"K"});
  b.Instance("K").Of("C");
  b.Reference("C");
  Start();

  EXPECT_EQ(Expand("R"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "B", "K", "C", "J1", "A", "K", "C"}));
  EXPECT_EQ(TakeTrace().back(), RootLeave(11));
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, AnExpansionKnowsNothingOfTheOnesBefore) {
  // Y has children under R, so the first expansion records it; under X it
  // turns up again two levels down, below W, where it closes no cycle. Each
  // expansion judges only what it reached itself, also after one that ended
  // in a cycle.
  b.Reference("R").Children({"I"});
  b.Instance("I").Of("Y");
  b.Reference("Y").Children({"J"});
  b.Instance("J").Of("Z");
  b.Reference("Z");
  b.Reference("C").Children({"L"});
  b.Instance("L").Of("C");
  b.Reference("X").Children({"K"});
  b.Instance("K").Of("W");
  b.Reference("W").Children({"M"});
  b.Instance("M").Of("Y");
  Start();

  EXPECT_EQ(Expand("R"), S_OK);
  EXPECT_EQ(Expand("C"), E_FAIL);
  EXPECT_EQ(Expand("X"), S_OK);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I", "Y", "J", "Z", "C", "L", "C", "X", "K", "W", "M", "Y", "J", "Z"}));
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, ReferenceCycleStopsTheExpansion) {
  // R holds A, which holds R again.
  b.Reference("R").Children({"I"});
  b.Instance("I").Of("A");
  b.Reference("A").Children({"J"});
  b.Instance("J").Of("R");
  Start();

  EXPECT_EQ(Expand("R"), E_FAIL);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I", "A", "J", "R"}));
  EXPECT_EQ(TakeTrace(), Concat({{RootEnter(), RefEnter(1), RefHas(1, 1)},
                                 RefInstance(),
                                 NoPublications(),
                                 {RefEnter(1), RefHas(1, 1)},
                                 RefInstance(),
                                 NoPublications(),
                                 {RootCycle()}}));
  ReleaseAndExpectBalanced();
}

// Chains deeper than the guard's first blocks of records, closed back onto
// one of their own levels or onto a level of another branch. Every level of
// a chain is one reference: the guard's records and jump links are tested
// at depths where the level-ancestor query takes several jumps, on the
// single path from the root as well as on branches forking off it deep down.
struct DeepChain {
  std::size_t levels;  // references A1 .. An below the root's instance
  std::size_t back;    // An holds an instance of A<back> (0: of nothing)
  std::size_t other;   // a second branch of that many references, whose last holds A<back>; 0: none
  std::size_t fork = 0;  // where the second branch starts: below the root (0) or below A<fork>
};

class DeepChainTest : public RootExpansionTest, public ::testing::WithParamInterface<DeepChain> {};

TEST_P(DeepChainTest, StopsExactlyAtItsFirstRepetition) {
  {
    const DeepChain& c = GetParam();
    const auto a = [](std::size_t k) { return "A" + std::to_string(k); };
    const auto b_ = [](std::size_t k) { return "B" + std::to_string(k); };
    std::vector<std::optional<std::string>> root_children{"IA1"};
    if (c.other && c.fork == 0) root_children.push_back("IB1");
    b.Reference("R").Children(root_children);
    for (std::size_t k = 1; k <= c.levels; ++k) {
      b.Instance("IA" + std::to_string(k)).Of(a(k));
      std::vector<std::optional<std::string>> children;
      if (k < c.levels)
        children.push_back("IA" + std::to_string(k + 1));
      else if (c.back && !c.other)
        children.push_back("IBack");
      if (c.other && c.fork == k) children.push_back("IB1");
      if (children.empty())
        b.Reference(a(k));
      else
        b.Reference(a(k)).Children(children);
    }
    if (c.back && !c.other) b.Instance("IBack").Of(a(c.back));
    for (std::size_t k = 1; k <= c.other; ++k) {
      b.Instance("IB" + std::to_string(k)).Of(b_(k));
      b.Reference(b_(k)).Children({k < c.other ? "IB" + std::to_string(k + 1) : std::string("IX")});
    }
    if (c.other) b.Instance("IX").Of(a(c.back));
    Start();

    const HRESULT hr = Expand("R");
    if (c.other && c.back <= c.fork) {
      // A<back> is an ancestor of the other branch, whose last reference
      // holds it: the cycle shows at the level of that instance, where the
      // chain appended its own level first.
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(out.Size(), static_cast<int>(1 + 2 * std::min(c.levels, c.fork + c.other + 1) + 2 * c.other + 2));
      EXPECT_EQ(NamesOf(*session, out).back(), a(c.back));
      EXPECT_EQ(TakeTrace().back(), RootCycle());
    } else if (c.other) {
      // A<back> below the other branch repeats an identity that is no
      // ancestor there: no cycle, and the chain from A<back> is expanded a
      // second time.
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(out.Size(), static_cast<int>(1 + 2 * c.levels + 2 * c.other + 2 * (c.levels - c.back + 1)));
    } else if (c.back) {
      // Everything up to the repeated reference, which the cycle's level
      // appended before the guard stopped it.
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(out.Size(), static_cast<int>(1 + 2 * c.levels + 2));
      EXPECT_EQ(NamesOf(*session, out).back(), a(c.back));
      EXPECT_EQ(TakeTrace().back(), RootCycle());
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(out.Size(), static_cast<int>(1 + 2 * c.levels));
    }
    ReleaseAndExpectBalanced();
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepChainTest,
                         ::testing::Values(DeepChain{1, 1, 0}, DeepChain{63, 1, 0}, DeepChain{64, 64, 0},
                                           DeepChain{65, 33, 0}, DeepChain{200, 0, 0}, DeepChain{1000, 1, 0},
                                           DeepChain{1000, 999, 0}, DeepChain{1000, 0, 0}, DeepChain{300, 5, 700},
                                           DeepChain{700, 650, 300}, DeepChain{1, 1, 1, 1},
                                           DeepChain{1000, 200, 300, 500}, DeepChain{1000, 500, 64, 500},
                                           DeepChain{1000, 700, 300, 500}, DeepChain{70, 3, 100, 65},
                                           DeepChain{200, 150, 20, 100}),
                         [](const ::testing::TestParamInfo<DeepChain>& param_info) {
                           const DeepChain& c = param_info.param;
                           return "levels" + std::to_string(c.levels) + "back" + std::to_string(c.back) + "other" +
                                  std::to_string(c.other) + (c.fork ? "fork" + std::to_string(c.fork) : "");
                         });

TEST_F(RootExpansionTest, ReferenceCycleBelowASharedSubAssembly) {
  // A is used twice; B under A holds A again. The cycle is found at the first
  // level where A turns up below itself, with both uses still pending.
  b.Reference("R").Children({"I1", "I2"});
  b.Instance("I1").Of("A");
  b.Instance("I2").Of("A");
  b.Reference("A").Children({"J"});
  b.Instance("J").Of("B");
  b.Reference("B").Children({"K"});
  b.Instance("K").Of("A");
  Start();

  EXPECT_EQ(Expand("R"), E_FAIL);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "A", "J", "B", "J", "B", "K", "A", "K", "A"}));
  EXPECT_EQ(TakeTrace().back(), RootCycle());
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, OccurrenceCycleStopsTheExpansion) {
  // O1 holds O2, which holds O1 again.
  b.Occurrence("R").Children({"O1"});
  b.Occurrence("O1").Instance("I1").Reference("A").Children({"O2"});
  b.Occurrence("O2").Instance("I2").Reference("B").Children({"O1"});
  b.Instance("I1");
  b.Instance("I2");
  b.Reference("A");
  b.Reference("B");
  Start();

  EXPECT_EQ(Expand("R"), E_FAIL);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "B", "I1", "A"}));
  EXPECT_EQ(TakeTrace(), Concat({{RootEnter(), SilverEditor(), OccEnter(1), OccHas(1), OccInstance()},
                                 NoPublications(),
                                 {OccLeave(1), OccEnter(1), OccHas(1), OccInstance()},
                                 NoPublications(),
                                 {OccLeave(1), OccEnter(1), OccHas(1), OccInstance()},
                                 NoPublications(),
                                 {OccLeave(1), RootCycle()}}));
  EXPECT_EQ(Flag(), 1);
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, OccurrenceBelowItself) {
  b.Occurrence("R").Children({"O"});
  b.Occurrence("O").Reference("A").Children({"O"});
  b.Reference("A");
  Start();

  EXPECT_EQ(Expand("R"), E_FAIL);

  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "A", "A"}));
  EXPECT_EQ(TakeTrace().back(), RootCycle());
  ReleaseAndExpectBalanced();
}

TEST_F(RootExpansionTest, CycleFoundWhenTheHostAnswersDifferentlyForTheSameObject) {
  // A is used twice and holds itself. The first listing of A fails once, so
  // the first use (the one every later A is compared with) has nothing
  // below it; the expansion must still end, with the cycle found through the
  // depth it reached.
  auto build = [this] {
    b.Reference("R").Children({"I1", "I2"});
    b.Instance("I1").Of("A");
    b.Instance("I2").Of("A");
    b.Reference("A").Children({"J"});
    b.Instance("J").Of("A");
  };
  // Find which fallible call is the first listing of A.
  build();
  Start();
  session->RecordCalls(true);
  ASSERT_EQ(Expand("R"), E_FAIL);
  std::uint64_t k = 0, fallible = 0;
  for (const auto& call : session->calls()) {
    if (!hostsim::IsFallibleOp(call.key.op)) continue;
    ++fallible;
    if (call.key.op == hostsim::Op::ListChildren && call.object == "A") {
      k = fallible;
      break;
    }
  }
  ASSERT_GT(k, 0u);
  ReleaseAll(out);
  DestroyEngine();
  session->Uninstall();

  build();
  Start();
  session->FailCall(k, false);
  EXPECT_EQ(Expand("R"), E_FAIL);
  EXPECT_EQ(NamesOf(*session, out), (Names{"R", "I1", "A", "I2", "A", "J", "A"}));
  EXPECT_EQ(TakeTrace().back(), RootCycle());
  ReleaseAndExpectBalanced();
}

}  // namespace
}  // namespace lucompat_test::scope
