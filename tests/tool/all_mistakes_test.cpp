// A refused file names every problem at once, each with its line, column and
// the near name it may have meant; so does a misspelt flag.
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// A key, a status and a link misspelt: three lines in the order of the text,
// from validate and from check alike; a suite gives the file one line.
TEST(AllMistakes, ThreeMistakesThreeLines) {
  const std::string file = TempFile("three.json", R"({
  "format": "lucompat-session/1",
  "objects": {
    "Bike": {"kind": "reference", "children": ["ChainI"], "stauts": "modified"},
    "ChainI": {"kind": "instance", "of": "Chian"},
    "Chain": {"kind": "reference", "status": "modifed"}
  },
  "editor": {"roots": ["Bike"]}
}
)");
  const std::string lines =
      "lucompat: " + file + ":4:59: /objects/Bike/stauts: unknown key (did you mean \"status\"?)\n" +
      "lucompat: " + file + ":5:42: /objects/ChainI/of: names no object: \"Chian\" (did you mean \"Chain\"?)\n" +
      "lucompat: " + file +
      ":6:46: /objects/Chain/status: unknown status \"modifed\" (did you mean \"modified\"?) (error, null, created, "
      "modified, deleted, unwritten or an integer)\n";
  for (const char* command : {"validate", "check"}) {
    SCOPED_TRACE(command);
    Output run = Lucompat({command, file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, lines);
    EXPECT_EQ(run.out, "");
  }
  Output suite = Lucompat({"check", file, "-q"});
  EXPECT_EQ(suite.out, "FAIL " + file + ": not run: " + file +
                           ":4:59: /objects/Bike/stauts: unknown key (did you mean \"status\"?) (and 2 more problems: "
                           "see lucompat validate)\n0 passed, 1 failed\n");
}

// Kinds, top-level and host keys have their near names too; past 20
// problems the rest are counted.
TEST(AllMistakes, NearNamesAndTheCountBeyondTwenty) {
  const std::string near = TempFile("near.json", R"({"format": "lucompat-session/1", "expcet": {},
"host": {"frames": true}, "objects": {"R": {"kind": "refrence"}}})");
  Output run = Lucompat({"validate", near});
  EXPECT_EQ(run.err, "lucompat: " + near + ":1:34: /expcet: unknown key (did you mean \"expect\"?)\n" + "lucompat: " +
                         near + ":2:10: /host/frames: unknown key (did you mean \"frame\"?)\n" + "lucompat: " + near +
                         ":2:53: /objects/R/kind: unknown kind \"refrence\" (did you mean \"reference\"?) (kinds: "
                         "reference, instance, rep_reference, rep_instance, occurrence, publication, document, "
                         "other)\n");

  std::string objects;
  for (int i = 0; i < 25; ++i)
    objects += std::string(i ? ",\n" : "") + "\"R" + std::to_string(i) + "\": {\"kind\": \"x\"}";
  const std::string many =
      TempFile("many.json", "{\"format\": \"lucompat-session/1\", \"objects\": {\n" + objects + "}}");
  Output counted = Lucompat({"validate", many});
  EXPECT_EQ(counted.status, 2);
  std::string expected;
  for (int i = 0; i < 20; ++i)
    expected += "lucompat: " + many + ":" + std::to_string(i + 2) + ":" + (i < 10 ? "16" : "17") + ": /objects/R" +
                std::to_string(i) +
                "/kind: unknown kind \"x\" (kinds: reference, instance, rep_reference, rep_instance, occurrence, "
                "publication, document, other)\n";
  EXPECT_EQ(counted.err, expected + "lucompat: … 5 more\n");
}

TEST(AllMistakes, MisspeltFlags) {
  const std::string file = Source("examples/exportable.json");
  Output one = Lucompat({"check", file, "--jsn"});
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err, "lucompat: unknown option \"--jsn\" (did you mean --json?) (see lucompat check --help)\n");
  Output two = Lucompat({"check", file, "--jsn", "--wyh"});
  EXPECT_EQ(two.err,
            "lucompat: unknown option \"--jsn\" (did you mean --json?); unknown option \"--wyh\" (did you mean "
            "--why?) (see lucompat check --help)\n");
  Output none = Lucompat({"check", file, "--zzzzzz"});
  EXPECT_EQ(none.err, "lucompat: unknown option \"--zzzzzz\" (see lucompat check --help)\n");
}

}  // namespace
}  // namespace lucompat_tool_test
