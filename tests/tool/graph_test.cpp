// `lucompat graph` and `check --dot`: the scope as a Graphviz graph.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

TEST(Graph, DotOfExamples) {
  struct Case {
    const char* example;
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {"exportable.json", {}, "exportable.dot"},
      {"need_save.json", {}, "need_save.dot"},
      {"occurrence.json", {}, "occurrence.dot"},
      {"ids_documents.json", {}, "ids_documents.dot"},
      {"must_open.json", {}, "must_open.dot"},
      {"cycle.json", {}, "cycle.dot"},
      {"several_roots.json", {"--entry", "ids"}, "empty_ids.dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::string> args = {"graph", Source(std::string("examples/") + c.example)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Output run = Lucompat(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ReadFile(Source(std::string("tests/tool/expected/") + c.expected)));
  }
}

TEST(Graph, WritesFileAndSvgWhenDotIsThere) {
  std::string dot = TempPath("graph.dot");
  std::string svg = dot.substr(0, dot.size() - 4) + ".svg";
  Output run = Lucompat({"graph", Source("examples/need_save.json"), "-o", dot});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dot), ReadFile(Source("tests/tool/expected/need_save.dot")));
  if (access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz is not installed";
  EXPECT_EQ(run.err, "lucompat: wrote " + dot + " (3 objects)\nlucompat: wrote " + svg + "\n");
  EXPECT_NE(ReadFile(svg).find("<svg"), std::string::npos);
}

TEST(Graph, CheckWritesTheGraphBesideTheReport) {
  std::string dot = TempPath("check.dot");
  Output run = Lucompat({"check", Source("examples/need_save.json"), "--json", "--dot", dot});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dot), ReadFile(Source("tests/tool/expected/need_save.dot")));
  EXPECT_EQ(run.out.front(), '{') << "notes go to standard error, not into the report";
}

// A scope too large to lay out is still written as DOT, and the note says
// where to look instead.
TEST(Graph, TooLargeToLayOutPointsToTheHtmlReport) {
  if (access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz is not installed";
  Output made = Lucompat({"generate", "--objects", "3100"});
  std::string dot = ::testing::TempDir() + "lucompat_large_" + std::to_string(getpid()) + ".dot";
  Output run = Lucompat({"graph", TempFile("large.json", made.out), "-o", dot});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.err,
      "lucompat: wrote " + dot +
          " (3,099 objects)\nlucompat: 3,099 objects and 3,098 links are too many to lay out quickly; no SVG rendered "
          "(lucompat check FILE --html report.html shows a scope of any size)\n");
}

TEST(Graph, UnwritableOutputIsAnError) {
  std::string dot = TestDir() + "no-such-dir/x.dot";
  Output run = Lucompat({"graph", Source("examples/need_save.json"), "-o", dot, "--no-svg"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "lucompat: cannot write " + dot + ": No such file or directory\n");
}

}  // namespace
}  // namespace lucompat_tool_test
