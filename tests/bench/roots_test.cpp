// The several-roots benchmark's session: an editor check whose every pass
// rebuilds the identificator and verdict lists and expands one more root
// reuses the room of the host lists it emptied or dropped, so that a check
// after the first takes no list room from the allocator at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"
#include "hostsim/session.h"
#include "hostsim/values.h"
#include "sessions.h"

namespace lucompat_bench {
namespace {

TEST(SeveralRoots, ACheckAfterTheFirstTakesNoListRoom) {
  // 3,000 components under 50 roots: every list of the check stays within
  // the room the host keeps for the next list (4096 elements).
  hostsim::SessionBuilder builder;
  const Expected expected = FillRoots(builder, 50, 3000);
  const std::unique_ptr<hostsim::Session> session = builder.Build();
  session->Install();
  const auto check = [&] {
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    EXPECT_EQ(engine->CheckObjectsInEditor(key, 0), S_OK);
    EXPECT_EQ(hostsim::Text(key), "No_Err");
    EXPECT_EQ(static_cast<std::size_t>(lucompat_inspect::Identificators(*engine).Size()), expected.identificators);
  };
  const std::uint64_t start = session->fallible_calls();
  check();
  const std::uint64_t calls = session->fallible_calls() - start;
  const std::uint64_t rooms = hostsim::PointerListRoomsAllocated();
  check();
  EXPECT_EQ(hostsim::PointerListRoomsAllocated(), rooms);
  // The same host calls as the first check: the passes still walk every
  // component gathered so far.
  EXPECT_EQ(session->fallible_calls() - start, 2 * calls);
  EXPECT_TRUE(session->Balanced());
  session->Uninstall();
}

}  // namespace
}  // namespace lucompat_bench
