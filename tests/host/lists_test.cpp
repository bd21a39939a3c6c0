// Pointer lists: the room an emptied list keeps, and the room destroyed lists
// leave to the next ones made on the same thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "VEXHost.h"
#include "hostsim/values.h"

namespace lucompat_test {
namespace {

std::uint64_t Rooms() { return hostsim::PointerListRoomsAllocated(); }

void Fill(VEXRawCollPV& list, int n) {
  for (int i = 0; i < n; ++i) list.Append(nullptr);
}

TEST(PointerListRooms, AListEmptiedAndFilledAgainKeepsItsRoom) {
  VEXListPtrVEXIPLMComponent list(0);
  Fill(list, 1000);
  const std::uint64_t after_first = Rooms();
  for (int pass = 0; pass < 3; ++pass) {
    list.RemoveAll(hostsim::kEmptyOnly);
    EXPECT_EQ(list.Size(), 0);
    Fill(list, 1000);
    EXPECT_EQ(list.Size(), 1000);
  }
  EXPECT_EQ(Rooms(), after_first);
}

TEST(PointerListRooms, ListsMadeAndDroppedOverAndOverReuseTheRoomOfTheEarlierOnes) {
  // What a check does per reference and per root: a children list, and two
  // level lists alive at once, each growing from nothing.
  const auto round = [] {
    VEXListPtrVEXIPLMNavEntity children(0);
    Fill(children, 7);
    VEXListPtrVEXIPLMNavReference level(0);
    VEXListPtrVEXIPLMNavReference next_level(0);
    Fill(level, 300);
    Fill(next_level, 2100);
    const VEXListPtrVEXIPLMNavReference copy(next_level);
    EXPECT_EQ(copy.Size(), 2100);
  };
  round();
  const std::uint64_t after_first = Rooms();
  for (int i = 0; i < 5; ++i) round();
  EXPECT_EQ(Rooms(), after_first);
}

TEST(PointerListRooms, RoomsAboveTheKeptSizeGoBackToTheAllocator) {
  // Lists of more than 4096 elements are few and large: their room is not
  // held beyond their use, so each such list takes its own.
  const auto large = [] {
    VEXListPtrVEXIPLMComponent list(0);
    Fill(list, 5000);
  };
  large();
  const std::uint64_t before = Rooms();
  large();
  EXPECT_EQ(Rooms(), before + 1);  // the growth from 4096 to 8192
}

TEST(PointerListRooms, AListOutlivingItsThreadsRoomsGivesItsRoomToTheAllocator) {
  // A thread-local list made before the thread's first room is destroyed
  // after the rooms: it must neither reach them nor leak (the sanitizer
  // build checks both).
  std::thread worker([] {
    thread_local VEXListPtrVEXIPLMComponent kept(0);
    Fill(kept, 20);
    VEXListPtrVEXIPLMComponent dropped(0);
    Fill(dropped, 20);
    EXPECT_EQ(kept.Size(), 20);
  });
  worker.join();
}

}  // namespace
}  // namespace lucompat_test
