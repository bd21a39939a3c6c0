// The plug-in heap's containers on the failing heap, linked into this program
// alone: what each operation that may grow does with room, and that without
// room it answers false and leaves the array (or table) as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PluginArray.h"
#include "failing_heap.h"
#include "scope/FirstNodes.h"
#include "scope/GrowingArray.h"

namespace {

using lucompat_failing_heap::FailAllocation;
using lucompat_failing_heap::OutstandingBlocks;
using lucompat_runtime::PluginArray;

std::vector<int> Contents(const PluginArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(PluginArray, GrowsByDoublingFromEightAndCopiesWhatItHolds) {
  FailAllocation(0);
  {
    PluginArray<int> a;
    EXPECT_EQ(a.capacity(), 0u);
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(a.push_back(i));
      capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities,
              (std::vector<std::size_t>{8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 32, 32}));
    EXPECT_EQ(lucompat_failing_heap::Allocations(), 3u);
    EXPECT_EQ(OutstandingBlocks(), 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a[static_cast<std::size_t>(i)], i);
    // Room for many at once grows to what is asked when doubling falls short.
    ASSERT_TRUE(a.make_room(100));
    EXPECT_EQ(a.capacity(), 128u);
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 128u);
  }
  EXPECT_EQ(OutstandingBlocks(), 0);
}

// Each growing operation on an array of 0..7 with no room to spare, and what
// it leaves when the heap has room.
struct GrowthCase {
  const char* name;
  bool (*grow)(PluginArray<int>&);
  std::vector<int> after;
};
const std::vector<int> kEight{0, 1, 2, 3, 4, 5, 6, 7};
const GrowthCase kGrowthCases[] = {
    {"push_back", [](PluginArray<int>& a) { return a.push_back(9); }, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
    {"make_room", [](PluginArray<int>& a) { return a.make_room(5); }, kEight},
    {"reserve", [](PluginArray<int>& a) { return a.reserve(9); }, kEight},
    {"resize", [](PluginArray<int>& a) { return a.resize(12, 7); }, {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7}},
    {"assign count", [](PluginArray<int>& a) { return a.assign(12, 7); }, std::vector<int>(12, 7)},
    {"assign range",
     [](PluginArray<int>& a) {
       const int values[12] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
       return a.assign(values, values + 12);
     },
     {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
};

TEST(PluginArray, WithoutRoomEveryGrowingOperationAnswersFalseAndChangesNothing) {
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(c.name);
    FailAllocation(0);
    PluginArray<int> a;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(a.push_back(i));
    FailAllocation(1);
    EXPECT_FALSE(c.grow(a));
    EXPECT_EQ(lucompat_failing_heap::Failures(), 1u);
    EXPECT_EQ(Contents(a), kEight);
    EXPECT_EQ(a.capacity(), 8u);
    // With room, the same operation does its work.
    FailAllocation(0);
    EXPECT_TRUE(c.grow(a));
    EXPECT_EQ(Contents(a), c.after);
    EXPECT_EQ(lucompat_failing_heap::Allocations(), 1u);
  }
  EXPECT_EQ(OutstandingBlocks(), 0);
}

TEST(PluginArray, SizesThatCannotBeHadAreRefusedWithoutAskingTheHeap) {
  FailAllocation(0);
  PluginArray<std::uint64_t> a;
  EXPECT_FALSE(a.reserve(SIZE_MAX / 4));
  EXPECT_FALSE(a.make_room(SIZE_MAX));
  EXPECT_EQ(lucompat_failing_heap::Allocations(), 0u);
}

TEST(GrowingArray, AddsBlocksOfSixtyFourThenTwiceAsManyAndKeepsThemWhenCleared) {
  FailAllocation(0);
  {
    lucompat_scope::GrowingArray<std::uint32_t> a;
    for (std::uint32_t i = 0; i < 64 + 128 + 1; ++i) ASSERT_TRUE(a.push_back(i));
    EXPECT_EQ(lucompat_failing_heap::Allocations(), 3u);
    for (std::uint32_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], i);
    a.clear();
    ASSERT_TRUE(a.make_room(64 + 128 + 256));
    EXPECT_EQ(lucompat_failing_heap::Allocations(), 3u);
    // Without room, the blocks already made stay, the array as it was.
    FailAllocation(1);
    EXPECT_FALSE(a.make_room(64 + 128 + 256 + 1));
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.push_back(5));
    EXPECT_EQ(a[0], 5u);
  }
  EXPECT_EQ(OutstandingBlocks(), 0);
}

// The cycle guard's table: nodes numbered in the order recorded, each
// identity answering its first node, through growth (rehashing), clearing
// with few or many slots in use, and a heap without room.
TEST(FirstNodes, AnswersEachIdentitysFirstNodeThroughGrowthClearingAndNoRoom) {
  FailAllocation(0);
  {
    // Identities 8 bytes apart, so that two neighbours have one home slot
    // (a slot stands for 16 bytes) and probe runs cross each other's slots;
    // then every one of them again.
    std::vector<std::uint64_t> objects(300);
    const auto identity = [&](std::size_t k) -> const void* { return &objects[k]; };
    lucompat_scope::FirstNodes table;
    const auto fill = [&](std::size_t distinct) {
      for (std::size_t round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < distinct; ++k) {
          ASSERT_TRUE(table.Reserve(1));
          // A search that misses, then the insertion it prepared.
          if (round == 0) {
            EXPECT_EQ(table.Find(identity(k)), lucompat_scope::FirstNodes::kNone);
          }
          table.Add(identity(k));
        }
      EXPECT_EQ(table.size(), distinct);
      for (std::size_t k = 0; k < distinct; ++k) EXPECT_EQ(table.Find(identity(k)), k) << k;
    };
    fill(300);  // 600 nodes, the slots grown from 64 to 1024
    table.Clear();
    EXPECT_EQ(table.size(), 0u);
    for (std::size_t k = 0; k < 300; ++k) EXPECT_EQ(table.Find(identity(k)), lucompat_scope::FirstNodes::kNone);
    fill(20);  // few in many slots: cleared slot by slot, last first
    table.Clear();
    for (std::size_t k = 0; k < 300; ++k) EXPECT_EQ(table.Find(identity(k)), lucompat_scope::FirstNodes::kNone);
    fill(50);
    // Without room to grow, the table stays as it was.
    FailAllocation(1);
    EXPECT_FALSE(table.Reserve(2000));
    EXPECT_EQ(table.size(), 50u);
    for (std::size_t k = 0; k < 50; ++k) EXPECT_EQ(table.Find(identity(k)), k);
  }
  EXPECT_EQ(OutstandingBlocks(), 0);
}

}  // namespace
