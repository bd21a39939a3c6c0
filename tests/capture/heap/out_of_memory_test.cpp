// A capture whose heap refuses an allocation fails cleanly: E_FAIL, no file
// written (nor its temporary left), every reference it took given back and
// every block it took freed. Each allocation of a whole capture is refused in
// turn, once (the walk goes on and must not write a file that lacks
// anything) and from then on, for every example, both entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "failing_heap.h"
#include "round_trip.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_capture_test {
namespace {

using hostsim::Entry;
using lucompat_failing_heap::Allocations;
using lucompat_failing_heap::FailAllocation;
using lucompat_failing_heap::Failure;
using lucompat_failing_heap::OutstandingBlocks;

struct Refused {
  Failure how;
  const char* name;
};
constexpr Refused kRefusals[] = {{Failure::kOnce, "once"}, {Failure::kFromThenOn, "from then on"}};

TEST(CaptureOutOfMemory, EveryAllocationRefusedInTurn) {
  int examples = 0;
  long refused = 0;
  for (const auto& file : std::filesystem::directory_iterator(lucompat_tool_test::Source("examples"))) {
    if (file.path().extension() != ".json") continue;
    ++examples;
    lucompat::LoadResult loaded = lucompat::LoadSessionFile(file.path().string());
    ASSERT_TRUE(loaded);
    const lucompat::SessionFile& model = loaded.file();
    for (Entry entry : {Entry::Editor, Entry::Ids}) {
      SCOPED_TRACE(file.path().filename().string() + (entry == Entry::Editor ? ", editor entry" : ", ids entry"));
      // A whole capture, counted.
      FailAllocation(0);
      {
        std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(model);
        const CaptureRun whole = Capture(*session, entry, false);
        ASSERT_EQ(whole.hresult, S_OK);
        std::filesystem::remove(whole.path);
      }
      const std::uint64_t allocations = Allocations();
      ASSERT_GT(allocations, 5u);
      ASSERT_EQ(OutstandingBlocks(), 0);
      for (const Refused& refusal : kRefusals) {
        for (std::uint64_t n = 1; n <= allocations; ++n) {
          SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused " +
                       refusal.name);
          std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(model);
          FailAllocation(n, refusal.how);
          const CaptureRun run = Capture(*session, entry, false);
          ++refused;
          EXPECT_EQ(run.hresult, E_FAIL);
          EXPECT_TRUE(run.balanced);
          EXPECT_EQ(run.leftovers, "");
          EXPECT_EQ(OutstandingBlocks(), 0);
          EXPECT_FALSE(std::filesystem::exists(run.path));
          EXPECT_FALSE(std::filesystem::exists(run.path + ".capture-partial"));
          if (HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GE(examples, 15);
  EXPECT_GT(refused, 500);
}

// With room for every allocation the counted heap changes nothing: the
// capture succeeds and frees all it took.
TEST(CaptureOutOfMemory, WithRoomTheCaptureIsWholeAndFreesAll) {
  lucompat::LoadResult loaded = lucompat::LoadSessionFile(lucompat_tool_test::Source("examples/must_open.json"));
  ASSERT_TRUE(loaded);
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  FailAllocation(0);
  const CaptureRun run = Capture(*session, Entry::Editor, false);
  EXPECT_EQ(run.hresult, S_OK);
  EXPECT_TRUE(run.balanced) << run.leftovers;
  EXPECT_EQ(OutstandingBlocks(), 0);
  EXPECT_NE(run.text.find("\"opens\""), std::string::npos) << run.text;
}

}  // namespace
}  // namespace lucompat_capture_test
