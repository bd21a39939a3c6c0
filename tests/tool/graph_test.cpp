// `lucompat graph` and `check --dot`: the scope as a Graphviz graph.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "check_run.h"
#include "dot_writer.h"
#include "generate.h"
#include "session_build.h"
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

// Every link field with null elements, a root given twice, an opening that
// loads itself among others, types that are core by their ancestors or not,
// a type name to escape, and the check's culprits, identificators and
// objects never checked, for each entry.
constexpr const char* kLinksAndMarks = R"({
  "format": "lucompat-session/1",
  "types": { "MyProduct": "PLMCoreReference", "Sub": "MyProduct", "Loose": null, "Orphan": "Missing" },
  "objects": {
    "R":  { "kind": "reference", "type": "Sub", "status": "modified",
            "children": ["I1", null, "P1", "X"], "publications": ["U1", null, "U2"], "opens": ["R", "D1", null, "A"] },
    "I1": { "kind": "instance", "of": "A", "type": "Loose" },
    "A":  { "kind": "reference", "bsf": false, "workspace": "WS1", "status": "unwritten", "children": ["I2"] },
    "I2": { "kind": "instance", "of": "R" },
    "P1": { "kind": "rep_instance", "of": "Q" },
    "Q":  { "kind": "rep_reference", "extension": "VEXPart", "type": null, "status": 7, "publications": [] },
    "U1": { "kind": "publication" },
    "U2": { "kind": "publication", "type": "Orphan", "status": "created" },
    "X":  { "kind": "other", "type": "Weird\"quote\\back\nline" },
    "D1": { "kind": "document", "status": "deleted", "fail": ["GetTodoStatus"] },
    "O1": { "kind": "occurrence", "instance": "I1", "reference": "A", "children": ["O2", null] },
    "O2": { "kind": "occurrence", "reference": "Q" },
    "Z":  { "kind": "reference", "opens": [] }
  },
  "editor": { "roots": ["R", null, "O1", "R", "Z"] },
  "ids": ["R", "D1", "NOPE", "O2", "R", "U2"]
})";

TEST(Graph, EveryLinkAndMarkOfEachEntry) {
  const std::string file = TempFile("links_and_marks.json", kLinksAndMarks);
  struct Case {
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {{}, "links_and_marks.dot"},
      {{"--entry", "ids"}, "links_and_marks.ids.dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::string> args = {"graph", file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Output run = Lucompat(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, ReadFile(Source(std::string("tests/tool/expected/") + c.expected)));
    // check --dot draws the same graph beside its report.
    const std::string dot = TempPath("links_and_marks.dot");
    args = {"check", file, "--json", "--dot", dot};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Lucompat(args).status, 1);
    EXPECT_EQ(ReadFile(dot), run.out);
  }
}

// A check too large to run is left out: the graph is drawn without a verdict.
TEST(Graph, TooLargeACheckDrawsNoVerdict) {
  // Each level's reference holds its instance of the next eight times.
  std::string objects;
  for (int k = 0; k < 7; ++k) {
    const std::string i = "\"I" + std::to_string(k) + "\"";
    objects += "\"R" + std::to_string(k) + "\": {\"kind\": \"reference\", \"children\": [" + i + ", " + i + ", " + i +
               ", " + i + ", " + i + ", " + i + ", " + i + ", " + i + "]}, " + i +
               ": {\"kind\": \"instance\", \"of\": \"R" + std::to_string(k + 1) + "\"}, ";
  }
  const std::string file =
      TempFile("shared_levels.json", "{\"format\": \"lucompat-session/1\", \"objects\": {" + objects +
                                         "\"R7\": {\"kind\": \"reference\"}}, \"editor\": "
                                         "{\"roots\": [\"R0\"]}}");
  const Output run = Lucompat({"graph", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "lucompat: the check would collect 4,793,489 components; the graph shows no verdict\n");
  EXPECT_EQ(run.out, ReadFile(Source("tests/tool/expected/shared_levels.dot")));
}

// A graph is written to its file or standard output as it is made, in
// pieces: what arrives is the graph made whole.
TEST(Graph, WrittenInPiecesIsTheWholeGraph) {
  lucompat::GenerateOptions generate;
  generate.objects = 3000;
  generate.share = 0.2;
  generate.unsaved = 0.1;
  generate.workspace = 0.1;
  generate.reps = 0.2;
  const std::string text = lucompat::GenerateSession(generate);
  lucompat::LoadError error;
  const std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(text, error);
  ASSERT_TRUE(session) << error.Describe("generated");
  lucompat::CheckOptions options;
  options.keep_trace = false;
  options.explain = true;
  const lucompat::Report report = lucompat::RunCheck(*session, options);
  ASSERT_EQ(report.key, "ErrorMsg.NeedSave");
  for (const lucompat::Report* r : {static_cast<const lucompat::Report*>(nullptr), &report}) {
    SCOPED_TRACE(r ? "with the check" : "without the check");
    const std::string whole = lucompat::ScopeDot(*session, hostsim::Entry::Editor, r);
    ASSERT_GT(whole.size(), std::size_t{4} << 16) << "several pieces";
    std::ostringstream streamed;
    const lucompat::ScopeShape drawn = lucompat::WriteScopeDot(streamed, *session, hostsim::Entry::Editor, r);
    EXPECT_EQ(streamed.str(), whole);
    const lucompat::ScopeShape shape = lucompat::ScopeShapeOf(*session, hostsim::Entry::Editor);
    EXPECT_EQ(drawn.nodes, shape.nodes);
    EXPECT_EQ(drawn.edges, shape.edges);
    // A line for each node and each edge, beside the graph's first line, its
    // graph, node and edge attributes, its legend and its last line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')), shape.nodes + shape.edges + 6);
  }
  // lucompat graph draws the same check's graph, to a file and to standard
  // output.
  const std::string file = TempFile("pieces.json", text);
  const std::string dot = TempPath("pieces.dot");
  const std::string whole = lucompat::ScopeDot(*session, hostsim::Entry::Editor, &report);
  const Output to_file = Lucompat({"graph", file, "-o", dot, "--no-svg"});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(ReadFile(dot), whole);
  const Output to_stdout = Lucompat({"graph", file});
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_stdout.out, whole);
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
