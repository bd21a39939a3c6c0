// The model's indexes: objects by id and the type test over the hierarchy.
#include <gtest/gtest.h>

#include <string>

#include "session_file.h"

namespace lucompat_tool_test {
namespace {

// The type test over a loaded hierarchy (siblings, a parent declared nowhere)
// and over one built by hand with a cycle, which the loader would refuse.
TEST(SessionIndex, TypeTestFollowsTheParents) {
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(
      R"({"format": "lucompat-session/1", "types": {"Product": "PLMCoreReference", "Part": "Product",
          "Bolt": "Product", "Shape": "Sketch", "PLMCoreInstance": null}})");
  ASSERT_TRUE(loaded) << loaded.error().Describe("s.json");
  const lucompat::SessionFile& file = loaded.file();
  const struct {
    const char* type;
    const char* kind;
    bool expected;
  } cases[] = {
      {"Part", "PLMCoreReference", true},
      {"Part", "Product", true},
      {"Bolt", "Product", true},
      {"Part", "Bolt", false},
      {"Product", "Part", false},
      {"Shape", "Sketch", true},
      {"Sketch", "Shape", false},
      {"Loose", "Loose", true},
      {"Loose", "PLMCoreReference", false},
      {"Part", "Nowhere", false},
      {"PLMCoreInstance", "PLMCoreReference", false},
  };
  for (const auto& c : cases) EXPECT_EQ(file.IsKindOf(c.type, c.kind), c.expected) << c.type << " of " << c.kind;

  lucompat::SessionFile by_hand;
  by_hand.types = {{"A", "B"}, {"B", "C"}, {"C", "B"}, {"D", "A"}, {"E", std::nullopt}};
  EXPECT_TRUE(by_hand.IsKindOf("D", "C"));
  EXPECT_TRUE(by_hand.IsKindOf("B", "C"));
  EXPECT_FALSE(by_hand.IsKindOf("B", "A"));
  EXPECT_FALSE(by_hand.IsKindOf("D", "E"));
  by_hand.types.push_back({"F", "E"});  // indexed again once the types change
  EXPECT_TRUE(by_hand.IsKindOf("F", "E"));
}

TEST(SessionIndex, FindsEveryObjectAndRefusesATakenId) {
  lucompat::SessionFile file;
  for (int i = 0; i < 1000; ++i) {
    lucompat::ObjectSpec o;
    o.id = "O" + std::to_string(i);
    ASSERT_TRUE(file.AddObject(std::move(o)));
  }
  lucompat::ObjectSpec again;
  again.id = "O7";
  EXPECT_FALSE(file.AddObject(std::move(again)));
  EXPECT_EQ(file.objects.size(), 1000u);
  for (const lucompat::ObjectSpec& o : file.objects) EXPECT_EQ(file.Find(o.id), &o);
  EXPECT_EQ(file.Find("O1000"), nullptr);
  EXPECT_EQ(file.Find(""), nullptr);
}

}  // namespace
}  // namespace lucompat_tool_test
