// The best-so-far test: which elements are asked, where the walk stops, and
// the fallback to the batch object service.
#include <optional>

#include "verdict_fixture.h"

namespace lucompat_test::verdict {
namespace {

// Objects every case may use: best-so-far references "R1", "R3", a reference
// "R2" that is not, a best-so-far representation reference "RR", an instance
// "I", "N" without identificator, "T" whose type cannot be read, and "DR" of a
// type derived from the reference kind.
void Base(hostsim::SessionBuilder& sb) {
  sb.Reference("R1");
  sb.Reference("R2").Bsf(false);
  sb.Reference("R3");
  sb.RepReference("RR");
  sb.Instance("I").Of("R1");
  sb.Reference("N").NoIdentificator();
  sb.Reference("T").Fail("GetAdpType");
  sb.Type("DerivedReference", "PLMCoreReference");
  sb.Reference("DR").Type("DerivedReference").Bsf(false);
}

struct Case {
  const char* name;
  std::vector<hostsim::Link> components;
  SessionSetup faults;
  std::vector<std::string> held;
  bool answer_non_zero;
  Lines trace;
  std::vector<std::string> asked;  // CheckIsBestSoFar asked on these, in order
  int fallbacks;
};

void None(hostsim::SessionBuilder&) {}

const Case kCases[] = {
    {"empty list", {}, None, {}, false, {kBsfEnter, kBsfLeave}, {}, 0},
    {"instances only", {"I", "I"}, None, {}, false, {kBsfEnter, kBsfLeave}, {}, 0},
    {"stops at the first that is not",
     {"R1", "R2", "R3"},
     None,
     {},
     false,
     {kBsfEnter, IsBsf(1), IsBsf(0), kBsfLeave},
     {"R1", "R2"},
     0},
    {"representation reference and reference",
     {"RR", hostsim::kNull, "I", "R1"},
     None,
     {},
     true,
     {kBsfEnter, IsBsf(1), IsBsf(1), kBsfLeave},
     {"RR", "R1"},
     0},
    {"no identificator, then a reference",
     {"N", "T", "R1"},
     None,
     {},
     true,
     {kBsfEnter, kNoAdpId, IsBsf(1), kBsfLeave},
     {"R1"},
     0},
    {"derived kind is examined", {"DR", "R1"}, None, {}, false, {kBsfEnter, IsBsf(0), kBsfLeave}, {"DR"}, 0},
    {"versioning fails, fallback finds nothing against",
     {"R1", "R2"},
     [](hostsim::SessionBuilder& sb) {
       sb.Object("R1").Fail("CheckIsBestSoFar");
       sb.Host().bsf_minors = 0;
     },
     {"R1", "R2"},
     true,
     {kBsfEnter, IsBsf(0), kBsfLeave},
     {"R1"},
     1},
    {"versioning fails, fallback finds a minor",
     {"R1", "R3"},
     [](hostsim::SessionBuilder& sb) {
       sb.Object("R1").Fail("CheckIsBestSoFar");
       sb.Host().bsf_minors = 1;
     },
     {"R1"},
     false,
     {kBsfEnter, IsBsf(0), kBsfLeave},
     {"R1"},
     1},
    {"fallback asks about the held identificators",
     {"R1"},
     [](hostsim::SessionBuilder& sb) { sb.Object("R1").Fail("CheckIsBestSoFar"); },
     {"R1", "R2"},
     false,
     {kBsfEnter, IsBsf(0), kBsfLeave},
     {"R1"},
     1},
    {"per-object line shows the byte the failed call left",
     {"R1", "R3", "RR"},
     [](hostsim::SessionBuilder& sb) {
       sb.Object("R3").Fail("CheckIsBestSoFar");
       sb.Host().bsf_minors = 0;
     },
     {"R1"},
     true,
     {kBsfEnter, IsBsf(1), IsBsf(1), kBsfLeave},
     {"R1", "R3"},
     1},
    // Neither service answers: nothing is confirmed, whatever an earlier
    // element left in the byte.
    {"both services fail on the first element",
     {"R1"},
     [](hostsim::SessionBuilder& sb) {
       sb.Object("R1").Fail("CheckIsBestSoFar");
       sb.Fail("GetBSFMinors");
     },
     {"R1"},
     false,
     {kBsfEnter, IsBsf(0), kBsfLeave},
     {"R1"},
     1},
    {"both services fail after a best-so-far element",
     {"R1", "R3"},
     [](hostsim::SessionBuilder& sb) {
       sb.Object("R3").Fail("CheckIsBestSoFar");
       sb.Fail("GetBSFMinors");
     },
     {"R1"},
     false,
     {kBsfEnter, IsBsf(1), IsBsf(1), kBsfLeave},
     {"R1", "R3"},
     1},
};

using BestSoFarTest = VerdictTest;

TEST_F(BestSoFarTest, WalksStopsAndFallback) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart(
        [&](hostsim::SessionBuilder& sb) {
          Base(sb);
          c.faults(sb);
        },
        c.held);
    VEXListPtrVEXBaseUnknown& components = Components(c.components);
    EXPECT_EQ(e.CheckIfObjsAreBSF(components) != 0, c.answer_non_zero);
    EXPECT_EQ(TakeTrace(), c.trace);
    std::vector<std::string> asked;
    for (const hostsim::Session::Call& call : session->calls())
      if (hostsim::OpName(call.key) == "CheckIsBestSoFar") asked.emplace_back(call.object);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(session->CountCalls("GetBSFMinors"), static_cast<std::size_t>(c.fallbacks));
    EXPECT_EQ(session->Values(hostsim::Session::Value::VersioningInfo).made, 1u);
    EXPECT_EQ(session->Values(hostsim::Session::Value::VersioningInfo).live, 0u);
    // Every identificator the walk obtained is back: only the engine's own
    // reference on each held one is outstanding.
    for (const std::string& held : c.held) EXPECT_EQ(session->References(held + ".identificator"), 1) << held;
    for (const char* name : {"N", "T", "I", "RR", "DR"})
      EXPECT_EQ(session->References(std::string(name) + ".identificator"), 0);
    ExpectBalancedAfterDestroy();
  }
}

// Per element: the versioning question first, then the adapter type and the
// identificator go back, and the type handle is dropped last; a failed
// question does the same before the fallback.
TEST_F(BestSoFarTest, ReleasesFollowTheQuestionAndPrecedeTheTypeHandle) {
  using Events = std::vector<std::string>;
  const Events kinds_made = {"make type handle PLMCoreReference", "make type handle PLMCoreRepReference"};
  const Events kinds_dropped = {"drop type handle PLMCoreRepReference", "drop type handle PLMCoreReference"};
  auto element = [](const std::string& id, const std::string& type, const Events& question) {
    Events events = {"GetAdpID " + id, "GetAdpType " + id, "make type handle " + type};
    events.insert(events.end(), question.begin(), question.end());
    events.insert(events.end(),
                  {"release type " + type, "release " + id + ".identificator", "drop type handle " + type});
    return events;
  };
  struct OrderCase {
    const char* name;
    SessionSetup faults;
    Events walk;
  };
  const OrderCase cases[] = {
      {"asked and not asked", None,
       Concat({element("I", "PLMCoreInstance", {}), element("R1", "PLMCoreReference", {"CheckIsBestSoFar R1"}),
               element("R2", "PLMCoreReference", {"CheckIsBestSoFar R2"})})},
      {"failed question, then the fallback",
       [](hostsim::SessionBuilder& sb) { sb.Object("R1").Fail("CheckIsBestSoFar"); },
       Concat({element("I", "PLMCoreInstance", {}), element("R1", "PLMCoreReference", {"CheckIsBestSoFar R1"}),
               Events{"GetBSFMinors"}})},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    LuCompatibilityIntCmdEngine& e = Restart([&](hostsim::SessionBuilder& sb) {
      Base(sb);
      c.faults(sb);
    });
    session->RecordLifetimes(true);
    VEXListPtrVEXBaseUnknown& components = Components({"I", "R1", "R2", "R3"});
    e.CheckIfObjsAreBSF(components);
    EXPECT_EQ(session->lifetimes(), Concat({kinds_made, c.walk, kinds_dropped}));
    EXPECT_EQ(session->Misuses(), std::vector<hostsim::Session::Misuse>{});
    ExpectBalancedAfterDestroy();
  }
}

}  // namespace
}  // namespace lucompat_test::verdict
