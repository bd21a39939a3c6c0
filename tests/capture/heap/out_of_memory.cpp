#include "out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace lucompat_capture_test {

namespace {

using lucompat_failing_heap::Allocations;
using lucompat_failing_heap::FailAllocation;
using lucompat_failing_heap::Failure;
using lucompat_failing_heap::OutstandingBlocks;

struct Refused {
  Failure how;
  const char* name;
};
constexpr Refused kRefusals[] = {{Failure::kOnce, "once"}, {Failure::kFromThenOn, "from then on"}};

// A file of the test's temporary folder that no earlier run of this test
// wrote, named after the test so that tests run side by side write apart.
// Every name of a test is as long as the first: the capture's allocations
// grow with the length of its path, and the sweep refuses them by count.
std::string NewFile() {
  static unsigned made = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  char number[16];
  std::snprintf(number, sizeof number, "%08u", ++made);
  return ::testing::TempDir() + "capture_heap_" + test->test_suite_name() + "." + test->name() + "_" + number +
         ".json";
}

}  // namespace

std::uint64_t ExpectEveryRefusalFailsCleanly(const std::function<std::unique_ptr<hostsim::Session>()>& make,
                                             hostsim::Entry entry) {
  SCOPED_TRACE(entry == hostsim::Entry::Editor ? "editor entry" : "ids entry");
  FailAllocation(0);
  {
    std::unique_ptr<hostsim::Session> session = make();
    const CaptureRun whole = CaptureTo(NewFile(), *session, entry, false);
    EXPECT_EQ(whole.hresult, S_OK);
    EXPECT_TRUE(whole.balanced) << whole.leftovers;
    std::filesystem::remove(whole.path);
  }
  const std::uint64_t allocations = Allocations();
  EXPECT_GT(allocations, 5u);
  EXPECT_EQ(OutstandingBlocks(), 0);
  std::uint64_t runs = 0;
  for (const Refused& refusal : kRefusals) {
    for (std::uint64_t n = 1; n <= allocations && !::testing::Test::HasFailure(); ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused " +
                   refusal.name);
      std::unique_ptr<hostsim::Session> session = make();
      FailAllocation(n, refusal.how);
      const CaptureRun run = CaptureTo(NewFile(), *session, entry, false);
      FailAllocation(0);
      ++runs;
      EXPECT_EQ(run.hresult, E_OUTOFMEMORY);
      EXPECT_TRUE(run.balanced);
      EXPECT_EQ(run.leftovers, "");
      EXPECT_EQ(OutstandingBlocks(), 0);
      EXPECT_FALSE(std::filesystem::exists(run.path));
      EXPECT_FALSE(std::filesystem::exists(run.path + ".capture-partial"));
    }
  }
  return runs;
}

}  // namespace lucompat_capture_test
