// `lucompat generate`: synthetic sessions load, check and keep their shape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// Runs the generate command and judges what it writes: equal bytes for equal options, object
// totals, the verdict a later check gives, and refusals. This helper joins a fixed command with
// each case's options; it takes the first list by value, so the caller's copy stays unchanged and
// can be reused. Generated text is parsed as JSON to count its objects, either from standard
// output or from the file named by -o. Refused runs must end with status 2.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Generate, SameOptionsSameBytes) {
  // Shares strictly between 0 and 1 leave choices to the seed, which gives seed 8 something to
  // change.
  std::vector<std::string> args = {"generate", "--fanout", "3", "--depth", "3", "--share", "0.5", "--unsaved", "0.3"};
  Output first = Lucompat(With(args, {"--seed", "7"}));
  Output again = Lucompat(With(args, {"--seed", "7"}));
  Output other = Lucompat(With(args, {"--seed", "8"}));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, again.out);
  // Without this, a generator that ignored its seed would pass.
  EXPECT_NE(first.out, other.out);
}

TEST(Generate, ShapeAndVerdict) {
  struct Case {
    std::vector<std::string> options;
    // The total covers every kind of object. With fanout 3, depth 2 and share 1 there are 3
    // references, one per level, and 3 instances below each of the first two: 3 + 6 = 9. The rows
    // expecting 79 give no size, so they also pin the default fanout and depth: 40 references and
    // 39 instances.
    std::size_t objects;
    const char* key;
    int status;
  } cases[] = {
      // 1 + 2 + 4 references and 6 instances.
      {{"--fanout", "2", "--depth", "2"}, 13, "No_Err", 0},
      // The same and one occurrence per reference.
      {{"--fanout", "2", "--depth", "2", "--tree", "occurrence"}, 20, "No_Err", 0},
      // Two references, one instance, each reference with a rep instance and a rep reference.
      {{"--fanout", "1", "--depth", "1", "--reps", "1"}, 7, "No_Err", 0},
      // Every instance of a level shares the level's first reference.
      {{"--fanout", "3", "--depth", "2", "--share", "1"}, 9, "No_Err", 0},
      {{"--fanout", "0"}, 1, "No_Err", 0},
      {{"--unsaved", "1"}, 79, "ErrorMsg.NeedSave", 1},
      {{"--not-bsf", "1"}, 79, "ErrorMsg.NOTBSFObjFound", 1},
      {{"--workspace", "1"}, 79, "ErrorMsg.DWSObjFound", 1},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& o : c.options) joined += o + " ";
    SCOPED_TRACE(joined);
    std::string path = TempFile("generated.json", "");
    Output made = Lucompat(With({"generate", "-o", path}, c.options));
    // Stops the whole test, since the steps below need the file that was written.
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "lucompat: wrote " + path + "\n");
    nlohmann::json session = nlohmann::json::parse(ReadFile(path));
    EXPECT_EQ(session["objects"].size(), c.objects);
    Output check = Lucompat({"check", path, "--json", "--handoff"});
    // The status goes with the key: 0 for No_Err, 1 for the error keys in the table.
    EXPECT_EQ(check.status, c.status) << check.err;
    nlohmann::json report = nlohmann::json::parse(check.out);
    EXPECT_EQ(report["key"], c.key);
    EXPECT_EQ(report["references"]["balanced"], true);
  }
}

TEST(Generate, TargetSizeBoundsTheObjects) {
  for (const char* tree : {"reference", "occurrence"}) {
    Output made = Lucompat({"generate", "--objects", "1000", "--fanout", "4", "--tree", tree, "--reps", "0.5"});
    ASSERT_EQ(made.status, 0);
    std::size_t objects = nlohmann::json::parse(made.out)["objects"].size();
    // The target is an upper bound that may be missed by at most ten objects, in both kinds of
    // tree.
    EXPECT_LE(objects, 1000u) << tree;
    EXPECT_GE(objects, 990u) << tree;
  }
}

TEST(Generate, RefusesOutOfRangeOptions) {
  // The first entry spells out its type because the loop deduces the list's element type from it;
  // bare braces alone would give it nothing to deduce.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--share", "1.5"}, {"--fanout", "-1"}, {"--tree", "forest"}, {"--objects", "0"}}) {
    Output run = Lucompat(With({"generate"}, bad));
    EXPECT_EQ(run.status, 2) << bad[0];
    // Standard output stays empty, so a redirected run does not leave part of a session behind.
    EXPECT_EQ(run.out, "") << bad[0];
  }
}

}  // namespace
}  // namespace lucompat_tool_test

namespace lucompat_tool_test {
namespace {

// Sizes the file cannot hold are refused before a byte is written.
TEST(Generate, RefusesFilesAboveTheBound) {
  // In the first row the references number 1 + 10 + ... + 10^10 = 11,111,111,111 and the instances
  // one fewer, 22,222,222,221 together. With --reps 0.5 the message gives the same number as a
  // lower bound, "at least".
  struct Case {
    std::vector<std::string> options;
    const char* err;
  } cases[] = {
      {{"--fanout", "10", "--depth", "10"},
       "lucompat: the file would hold 22,222,222,221 objects, more than --max-objects 100,000,000 allows\n"},
      {{"--fanout", "10", "--depth", "10", "--reps", "0.5"},
       "lucompat: the file would hold at least 22,222,222,221 objects, more than --max-objects 100,000,000 allows\n"},
      // Past 2^64 the count stops at its largest value instead of wrapping
      // round (it wrapped to 2002002002002001999 here).
      {{"--fanout", "1000", "--depth", "7"},
       "lucompat: the file would hold 18,446,744,073,709,551,615 objects, more than --max-objects 100,000,000 allows\n"},
      {{"--fanout", "2", "--depth", "3", "--max-objects", "28"},
       "lucompat: the file would hold 29 objects, more than --max-objects 28 allows\n"},
      // An occurrence per path: 2^11 - 1 of them beside 11 references and 20 instances.
      {{"--fanout", "2", "--depth", "10", "--share", "1", "--tree", "occurrence", "--max-objects", "2000"},
       "lucompat: the file would hold at least 2,078 objects, more than --max-objects 2,000 allows\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Takes a path without creating the file, because the test below is that nothing exists there.
    const std::string path = TempPath("refused.json");
    Output run = Lucompat(With({"generate", "-o", path}, c.options));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    // F_OK asks only whether the path exists, so even an empty file left behind would fail.
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "no file is left";
  }
  // The limit is inclusive: 15 references and 14 instances make 29, which passes at 29 and is
  // refused at 28 in the table above.
  Output fits = Lucompat({"generate", "--fanout", "2", "--depth", "3", "--max-objects", "29"});
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(nlohmann::json::parse(fits.out)["objects"].size(), 29u);
}

}  // namespace
}  // namespace lucompat_tool_test
