// Every allocation of a capture refused in turn (out_of_memory.h) for every
// bundled example, both entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "out_of_memory.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_capture_test {
namespace {

TEST(CaptureOutOfMemory, EveryExample) {
  int examples = 0;
  std::uint64_t refused = 0;
  for (const std::string& file : lucompat_tool_test::ExampleFiles()) {
    ++examples;
    SCOPED_TRACE(file);
    lucompat::LoadResult loaded = lucompat::LoadSessionFile(file);
    ASSERT_TRUE(loaded);
    for (hostsim::Entry entry : {hostsim::Entry::Editor, hostsim::Entry::Ids})
      refused += ExpectEveryRefusalFailsCleanly([&] { return lucompat::BuildSession(loaded.file()); }, entry);
    if (HasFailure()) return;
  }
  EXPECT_GE(examples, 15);
  EXPECT_GT(refused, 500u);
}

}  // namespace
}  // namespace lucompat_capture_test
