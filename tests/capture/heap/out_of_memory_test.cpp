// Every allocation of a capture refused in turn (out_of_memory.h) for the
// sweep's sessions and the first random ones, both entries; in the Windows
// build, the plug-in's DLL as a host loads it.
#include <gtest/gtest.h>

#include <string>

#include "failing_heap.h"
#include "generator.h"
#include "out_of_memory.h"
#include "session_spec.h"

namespace lucompat_capture_test {
namespace {

using lucompat_property::SessionSpec;

void ExpectBothEntries(const SessionSpec& spec, std::uint64_t& refused) {
  for (hostsim::Entry entry : {hostsim::Entry::Editor, hostsim::Entry::Ids})
    refused += ExpectEveryRefusalFailsCleanly([&] { return lucompat_property::BuildSession(spec); }, entry);
}

TEST(CaptureOutOfMemory, SweepAndRandomSessions) {
  std::uint64_t refused = 0;
  for (const lucompat_property::NamedSession& named : lucompat_property::SweepSessions()) {
    SCOPED_TRACE(named.name);
    ExpectBothEntries(named.spec, refused);
    if (HasFailure()) return;
  }
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const SessionSpec spec = lucompat_property::GenerateSession(seed, lucompat_property::Flavour::Faulty);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + lucompat_property::ToSessionFile(spec));
    ExpectBothEntries(spec, refused);
    if (HasFailure()) return;
  }
  EXPECT_GT(refused, 2000u);
}

// With room for every allocation the failing heap changes nothing: the
// capture succeeds, writes its file and frees all it took.
TEST(CaptureOutOfMemory, WithRoomTheCaptureIsWholeAndFreesAll) {
  const std::vector<lucompat_property::NamedSession> sweep = lucompat_property::SweepSessions();
  ASSERT_FALSE(sweep.empty());
  std::unique_ptr<hostsim::Session> session = lucompat_property::BuildSession(sweep.front().spec);
  lucompat_failing_heap::FailAllocation(0);
  const CaptureRun run = CaptureTo(::testing::TempDir() + "capture_heap_whole.json", *session, hostsim::Entry::Editor,
                                   false);
  EXPECT_EQ(run.hresult, S_OK);
  EXPECT_TRUE(run.balanced) << run.leftovers;
  EXPECT_EQ(lucompat_failing_heap::OutstandingBlocks(), 0);
  EXPECT_NE(run.text.find("\"format\": \"lucompat-session/1\""), std::string::npos) << run.text;
}

}  // namespace
}  // namespace lucompat_capture_test
