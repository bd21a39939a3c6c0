// "Did you mean": the bounded edit distance gives what the whole table gives
// wherever that is within the bound, and a long word costs no more than its
// length times its slips.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nearest.h"

namespace lucompat_tool_test {
namespace {

// The whole table, with swaps of two neighbours (optimal string alignment).
std::size_t FullDistance(const std::string& a, const std::string& b) {
  // Cell d[i][j] is the distance between the first i letters of a and the first j of b. Row 0 and
  // column 0 are plain insertions or deletions, and the extra row and column make room for the
  // empty word.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap builds on the cell two back in both words, so a swapped pair cannot be edited
      // again. That is why "ca" to "abc" costs 3 and not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

TEST(Nearest, BoundedDistanceIsTheWholeTablesWithinTheBound) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"reference", "refrence", 1},
      {"reference", "refernece", 1},
      {"PLMCoreReference", "PLMCoreRefrence", 1},
      {"modified", "modifeid", 1},
      {"kitten", "sitting", 3},
      {"ca", "abc", 3},
      {"abcdef", "badcfe", 3},
      {"--json", "--jsn", 1},
      {"check", "chek", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    // The reference table is checked against the known distance before it is used to judge random
    // words.
    ASSERT_EQ(FullDistance(c.a, c.b), c.distance);
    // Beyond the limit the answer is limit + 1, not the true distance. For "kitten" and "sitting",
    // 3 apart, limit 1 gives 2 and limit 3 or more gives 3.
    for (std::size_t limit = 0; limit <= 8; ++limit)
      EXPECT_EQ(lucompat::EditDistance(c.a, c.b, limit), std::min(c.distance, limit + 1)) << limit;
  }
  // Random words over a small alphabet, where slips and swaps abound.
  std::mt19937 random(29);
  auto word = [&random] {
    std::string w(random() % 12, 'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 3);
    return w;
  };
  for (int k = 0; k < 3000; ++k) {
    const std::string a = word(), b = word();
    const std::size_t full = FullDistance(a, b), limit = random() % 7;
    ASSERT_EQ(lucompat::EditDistance(a, b, limit), std::min(full, limit + 1)) << a << " / " << b << " " << limit;
  }
}

TEST(Nearest, ShortWordsFindTheirNearestAndLongOnesNone) {
  const std::vector<std::string> kinds = {"reference", "instance", "occurrence", "document", "representation"};
  const std::string long_id(100000, 'x');
  // One changed letter in the middle puts the two long words a single slip apart, so finding
  // nothing is due to length, not distance.
  std::string near_long = long_id;
  near_long[50000] = 'y';
  const struct {
    std::string word;
    std::vector<std::string> candidates;
    // Empty means no suggestion. "ab" gets none even though it is itself a candidate, and the pair
    // of 256 and 257 letters marks the longest word still looked up.
    std::string found;
  } cases[] = {
      {"refrence", kinds, "reference"},
      {"instnace", kinds, "instance"},
      {"ocurrence", kinds, "occurrence"},
      {"xyz", kinds, ""},
      {"ab", {"ac", "ab"}, ""},
      {std::string(256, 'a'), {std::string(255, 'a') + "b"}, std::string(255, 'a') + "b"},
      {std::string(257, 'a'), {std::string(256, 'a') + "b"}, ""},
      {long_id, {near_long, std::string(99999, 'x')}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 20));
    lucompat::Nearest nearest(c.word);
    nearest.ConsiderAll(c.candidates);
    EXPECT_EQ(nearest.found(), c.found);
  }
}

}  // namespace
}  // namespace lucompat_tool_test
