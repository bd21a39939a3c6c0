// Files made to hurt the tool: each ends with a status of 0 to 5, a refusal
// is one line naming the file, the session file is never written over, and an
// output is left as it was when the command fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

const std::string kHead = R"({"format": "lucompat-session/1", )";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// `count` references linked by instances, each the child of the one before.
std::string ReferenceChain(int count) {
  std::string objects;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    if (i) objects += ", ";
    objects += "\"R" + n + "\": {\"kind\": \"reference\"";
    if (i + 1 < count)
      objects +=
          ", \"children\": [\"I" + n + "\"]}, \"I" + n + "\": {\"kind\": \"instance\", \"of\": \"R" + next + "\"}";
    else
      objects += "}";
  }
  return kHead + "\"objects\": {" + objects + "}, \"editor\": {\"roots\": [\"R0\"]}}";
}

// `count` occurrences, each the only child of the one before.
std::string OccurrenceChain(int count) {
  std::string objects;
  for (int i = 0; i < count; ++i) {
    if (i) objects += ", ";
    objects += "\"O" + std::to_string(i) + "\": {\"kind\": \"occurrence\"";
    if (i + 1 < count) objects += ", \"children\": [\"O" + std::to_string(i + 1) + "\"]";
    objects += "}";
  }
  return kHead + "\"objects\": {" + objects + "}, \"editor\": {\"roots\": [\"O0\"]}}";
}

// One reference whose `count` instances all stand for itself.
std::string WideCycle(int count) {
  std::string children, instances;
  for (int i = 0; i < count; ++i) {
    const std::string id = "\"I" + std::to_string(i) + "\"";
    children += (i ? ", " : "") + id;
    instances += ", " + id + ": {\"kind\": \"instance\", \"of\": \"R\"}";
  }
  return kHead + "\"objects\": {\"R\": {\"kind\": \"reference\", \"children\": [" + children + "]}" + instances +
         "}, \"editor\": {\"roots\": [\"R\"]}}";
}

// The identifier-list entry asked for one reference `count` times.
std::string ManyIds(int count) {
  std::string ids;
  for (int i = 0; i < count; ++i) ids += i ? ", \"R\"" : "\"R\"";
  return kHead + R"("entry": "ids", "objects": {"R": {"kind": "reference"}}, "ids": [)" + ids + "]}";
}

// `count` declared types: each the parent of the next with `chain`, none
// with a parent without; one reference of the last type.
std::string Types(int count, bool chain) {
  std::string types;
  for (int i = 0; i < count; ++i) {
    types += (i ? ", \"T" : "\"T") + std::to_string(i) + "\": ";
    types += chain && i ? "\"T" + std::to_string(i - 1) + "\"" : std::string("null");
  }
  return kHead + "\"types\": {" + types + R"(}, "objects": {"R": {"kind": "reference", "type": "T)" +
         std::to_string(count - 1) + R"("}}, "editor": {"roots": ["R"]}})";
}

// A chain of `count` types below the core reference type, and `count`
// references of its leaf type under one root.
std::string LeafTypeChain(int count) {
  std::string types = R"("T0": "PLMCoreReference")", children, objects;
  for (int i = 1; i < count; ++i) types += ", \"T" + std::to_string(i) + "\": \"T" + std::to_string(i - 1) + "\"";
  const std::string leaf = "T" + std::to_string(count - 1);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    children += (i ? ", \"I" : "\"I") + n + "\"";
    objects += ", \"I" + n + "\": {\"kind\": \"instance\", \"of\": \"L" + n + "\"}, \"L" + n +
               "\": {\"kind\": \"reference\", \"type\": \"" + leaf + "\"}";
  }
  return kHead + "\"types\": {" + types + R"(}, "objects": {"R": {"kind": "reference", "children": [)" + children +
         "]}" + objects + R"(}, "editor": {"roots": ["R"]}})";
}

struct Hostile {
  const char* name;
  std::string bytes;
  // Exit status of validate, check and graph.
  int validate, check, graph;
};

const std::vector<Hostile>& HostileFiles() {
  static const std::vector<Hostile> files = {
      {"arrays nested 10^5 deep", kHead + R"("objects": {}, "x": )" + Repeat("[", 100000) + Repeat("]", 100000) + "}",
       2, 2, 2},
      {"objects nested 10^5 deep",
       kHead + R"("objects": {}, "x": )" + Repeat("{\"a\": ", 100000) + "1" + Repeat("}", 100000) + "}", 2, 2, 2},
      {"a reference chain of 10^4", ReferenceChain(10000), 0, 0, 0},
      {"an occurrence chain of 10^4", OccurrenceChain(10000), 0, 3, 0},
      {"10^4 instances of the reference they are under", WideCycle(10000), 0, 0, 0},
      {"10^4 identifiers", ManyIds(10000), 0, 0, 0},
      {"10^4 types without a parent", Types(10000, false), 0, 1, 0},
      {"a type chain of 10^4", Types(10000, true), 0, 1, 0},
      {"10^4 entries in one object's fail",
       kHead + R"("objects": {"R": {"kind": "reference", "fail": [)" + Repeat("\"GetAdpID\", ", 9999) +
           R"("GetAdpID"]}}, "editor": {"roots": ["R"]}})",
       0, 3, 0},
      {"5000 references of the leaf of a 5000-type chain", LeafTypeChain(5000), 0, 0, 0},
      {"a duplicate object id", kHead + R"("objects": {"R": {"kind": "reference"}, "R": {"kind": "instance"}}})", 2, 2,
       2},
      {"invalid UTF-8 in an id", kHead + "\"objects\": {\"\xFF\xFE\xF5\": {\"kind\": \"reference\"}}}", 2, 2, 2},
      {"an empty file", "", 2, 2, 2},
      {"NUL bytes only", std::string(1000, '\0'), 2, 2, 2},
      {"a status of 1e400", kHead + R"("objects": {"R": {"kind": "reference", "status": 1e400}}})", 2, 2, 2},
      {"an id of 10^6 bytes naming no object",
       kHead + "\"objects\": {\"" + std::string(1000000, 'x') + R"(": {"kind": "reference", "children": ["Y"]}}})", 2,
       2, 2},
      {"a link to itself",
       kHead + R"("objects": {"R": {"kind": "reference", "children": ["R"]}}, )" + R"("editor": {"roots": ["R"]}})", 0,
       0, 0},
  };
  return files;
}

// The one line a refusal leaves: "lucompat: FILE" and what is wrong.
void ExpectOneLineNaming(const Output& run, const std::string& path) {
  EXPECT_EQ(run.err.rfind("lucompat: " + path, 0), 0u) << run.err.substr(0, 300);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err.substr(0, 300);
}

TEST(HostileFiles, EndWithAKnownStatusAndChangeNothing) {
  for (const Hostile& c : HostileFiles()) {
    SCOPED_TRACE(c.name);
    const std::string path = TempFile("hostile.json", c.bytes);
    const std::string out = TempFile("out.dot", "left as it was\n");
    struct Command {
      std::vector<std::string> args;
      int status;
    } commands[] = {
        {{"validate", path}, c.validate},
        {{"check", path, "--dot", out}, c.check},
        {{"graph", path, "-o", out, "--no-svg"}, c.graph},
    };
    for (const Command& command : commands) {
      SCOPED_TRACE(command.args[0]);
      const Output run = Lucompat(command.args);
      EXPECT_EQ(run.status, command.status);
      if (command.status == 2) {
        ExpectOneLineNaming(run, path);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(out), "left as it was\n");
      }
      EXPECT_EQ(ReadFile(path), c.bytes);
    }
  }
}

TEST(HostileFiles, SpecialFilesAreRefusedWithOneLine) {
  const std::string out = TempFile("out.dot", "left as it was\n");
  // A folder given to check is a suite, so only validate and graph are asked.
  struct Case {
    std::string path;
    bool folder;
  } cases[] = {
      {"/dev/zero", false},
      {"/dev/null", false},
      {TestDir() + "missing.json", false},
      {TestDir(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::vector<std::string>> commands = {{"validate", c.path}, {"graph", c.path, "-o", out}};
    if (!c.folder) commands.push_back({"check", c.path, "--dot", out});
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args[0]);
      const Output run = Lucompat(args);
      EXPECT_EQ(run.status, 2);
      ExpectOneLineNaming(run, c.path);
      EXPECT_EQ(ReadFile(out), "left as it was\n");
    }
  }
}

TEST(HostileFiles, NoOutputIsTheSessionFile) {
  // One session file under several names: itself, a symbolic link, a hard
  // link, and an SVG the graph would render beside its DOT file.
  const std::string session = ReadFile(Source("examples/need_save.json"));
  const std::string dir = TestDir();
  const std::string file = dir + "s.json", svg = dir + "s.svg";
  std::ofstream(file, std::ios::binary) << session;
  std::ofstream(svg, std::ios::binary) << session;
  ASSERT_EQ(symlink(file.c_str(), (dir + "link.json").c_str()), 0);
  ASSERT_EQ(link(file.c_str(), (dir + "hard.json").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string refused;  // the output named
    std::string input;
  } cases[] = {
      {{"graph", file, "-o", file}, file, file},
      {{"graph", file, "-o", dir + "link.json"}, dir + "link.json", file},
      {{"graph", dir + "link.json", "-o", dir + "hard.json"}, dir + "hard.json", dir + "link.json"},
      {{"check", file, "--dot", file}, file, file},
      {{"check", file, "--json", "--dot", dir + "hard.json"}, dir + "hard.json", file},
      {{"graph", svg, "-o", dir + "s.dot"}, svg, svg},
      {{"check", svg, "--dot", dir + "s.dot"}, svg, svg},
      {{"check", Source("examples/need_save.json"), file, "--junit", dir + "link.json"}, dir + "link.json", file},
      // A folder's files sort hard.json first.
      {{"check", dir, "--junit", file}, file, dir + "hard.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    const Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lucompat: will not write " + c.refused + ": it is the session file " + c.input + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(file), session);
    EXPECT_EQ(ReadFile(svg), session);
    EXPECT_EQ(access((dir + "s.dot").c_str(), F_OK), -1) << "nothing is written before the refusal";
  }
  // Standard output opened on the session file, by any of its names.
  struct OnStdout {
    std::vector<std::string> args;
    std::string out, input;
  } on_stdout[] = {
      {{"validate", file}, file, file},
      {{"check", dir + "link.json"}, dir + "hard.json", dir + "link.json"},
      {{"check", "--json", file}, file, file},
      {{"graph", file}, dir + "link.json", file},
      {{"check", Source("examples/need_save.json"), file}, file, file},
  };
  for (const OnStdout& c : on_stdout) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " > " + c.out);
    const Output run = LucompatWritingOver(c.out, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lucompat: will not write standard output: it is the session file " + c.input + "\n");
    EXPECT_EQ(ReadFile(file), session);
  }
  // Without the SVG, the DOT file beside the session file is written.
  const Output run = Lucompat({"graph", svg, "-o", dir + "s.dot", "--no-svg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(svg), session);
}

// A cycle hides what the opening of its root does not load: the engine
// gives up on the structure, opens the root and checks only what that loads.
// The same structure without the cycle is refused for its unsaved reference.
TEST(HostileFiles, ACycleHidesTheUnsavedReferenceInIt) {
  const std::string cyclic = ReadFile(Source("examples/cycle.json"));
  const std::string cut = R"("children": ["Bike1"] })";
  ASSERT_NE(cyclic.find(cut), std::string::npos);
  std::string acyclic = cyclic;
  acyclic.replace(acyclic.find(cut), cut.size(), "\"children\": [] }");
  struct Case {
    std::string file;
    int status;
    std::string key;
    std::vector<std::string> identificators;
  } cases[] = {
      {Source("examples/cycle.json"), 0, "No_Err", {"Bike"}},
      {TempFile("acyclic.json", acyclic), 1, "ErrorMsg.NeedSave", {"Bike", "Frame1", "Frame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Output run = Lucompat({"check", c.file, "--json"});
    EXPECT_EQ(run.status, c.status);
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["key"], c.key);
    EXPECT_EQ(report["identificators"], c.identificators);
    EXPECT_EQ(report["references"]["balanced"], true);
  }
}

TEST(HostileFiles, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: its builds cannot run under a limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: its builds cannot run under a limit";
#endif
#endif
  // A valid session of 400,000 objects (about 20 MB) cannot be read within
  // 64 MB of address space; a small one can.
  constexpr std::uint64_t kLimit = 64ull << 20;
  const std::string big = TempPath("big.json");
  ASSERT_EQ(Lucompat({"generate", "--objects", "400000", "-o", big}).status, 0);
  const std::string small = Source("examples/need_save.json");
  const std::string out = TempPath("out.dot");
  struct Command {
    std::vector<std::string> args;
    int small_status;
  } commands[] = {
      {{"validate"}, 0},
      {{"check", "--json"}, 1},
      {{"graph", "--no-svg", "-o", out}, 0},
  };
  const std::string named = "lucompat: " + big + ": ";
  const std::regex rest("out of memory (while|after) reading [0-9]+ MB\n");
  for (const Command& command : commands) {
    SCOPED_TRACE(command.args[0]);
    std::vector<std::string> args = command.args;
    args.insert(args.begin() + 1, small);
    EXPECT_EQ(LucompatWithin(kLimit, args).status, command.small_status) << "the limit leaves room to start";
    std::remove(out.c_str());
    args[1] = big;
    const Output run = LucompatWithin(kLimit, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, named.size()), named);
    EXPECT_TRUE(std::regex_match(run.err.substr(std::min(named.size(), run.err.size())), rest)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
  }
}

}  // namespace
}  // namespace lucompat_tool_test
