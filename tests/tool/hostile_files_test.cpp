// Files made to hurt the tool: each ends with a status of 0 to 5, a refusal
// is one line naming the file, the session file is never written over, and an
// output is left as it was when the command fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// `count` references without children, each an edited root.
std::string LeafRoots(int count) {
  std::string objects, roots;
  objects.reserve(static_cast<std::size_t>(count) * 36);
  roots.reserve(static_cast<std::size_t>(count) * 12);
  for (int i = 0; i < count; ++i) {
    const std::string id = "\"R" + std::to_string(i) + "\"";
    objects += (i ? ", " : "") + id + ": {\"kind\": \"reference\"}";
    roots += (i ? ", " : "") + id;
  }
  return kHead + "\"objects\": {" + objects + "}, \"editor\": {\"roots\": [" + roots + "]}}";
}

// Out of memory anywhere (reading, the parser's own clean-up, building) is
// one line and status 2, never an abort. A 10^6-root file of 45 MB at three
// limits, each failing at another place; a check may instead be refused by
// its work before it runs out.
TEST(HostileFiles, OutOfMemoryIsOneLine) {
  if (SanitizedBuild()) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  const std::string big = TempFile("roots.json", LeafRoots(1000000));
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
  const std::regex rest(
      "(out of memory (while|after) reading [0-9]+ MB|the check's passes over its roots would walk 500,000,500,000 "
      "components, more than --max-work [0-9,]+ allows)\n");
  for (const std::uint64_t limit : {150ull << 20, 250ull << 20, 400ull << 20}) {
    for (const Command& command : commands) {
      SCOPED_TRACE(command.args[0] + " within " + std::to_string(limit >> 20) + " MiB");
      std::vector<std::string> args = command.args;
      args.insert(args.begin() + 1, small);
      if (limit == 150ull << 20) {
        EXPECT_EQ(LucompatWithin(limit, args).status, command.small_status) << "the limit leaves room to start";
      }
      std::remove(out.c_str());
      args[1] = big;
      const Output run = LucompatWithin(limit, args);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err.substr(0, named.size()), named);
      EXPECT_TRUE(std::regex_match(run.err.substr(std::min(named.size(), run.err.size())), rest)) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(access(out.c_str(), F_OK), -1);
    }
  }
}

// What a check will do is counted from its session before the check runs: the
// editor entry walks all it has collected once per root.
TEST(HostileFiles, WorkIsBoundedBeforeTheRun) {
  // Three roots of three components each walk 3 + 6 + 9 components.
  const std::string three = TempFile("three.json", SharedRoot(3, 1));
  const std::string many = TempFile("many.json", SharedRoot(50000, 200));
  struct Case {
    std::string file;
    std::vector<std::string> options;
    int status;
    std::string err;
  } cases[] = {
      {three, {"--max-work", "18"}, 0, ""},
      {three,
       {"--max-work", "17"},
       2,
       "lucompat: " + three +
           ": the check's passes over its roots would walk 18 components, more than --max-work 17 allows\n"},
      {many,
       {},
       2,
       "lucompat: " + many +
           ": the check's passes over its roots would walk 501,260,025,000 components, more than --max-work "
           "2,000,000,000 allows\n"},
      {many,
       {"--trace", "--max-components", "100000000"},
       2,
       "lucompat: " + many +
           ": the check's passes over its roots would walk 501,260,025,000 components, more than --max-work "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + (c.options.empty() ? "" : c.options[0]));
    std::vector<std::string> args = {"check", c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Output run = Lucompat(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(run.err.find('\n'), c.err.empty() ? std::string::npos : run.err.size() - 1);
  }
}

// On a terminal the check says how much its passes walk, and with the trace
// which pass it is in.
TEST(HostileFiles, ProgressNamesThePasses) {
  const std::string three = TempFile("three.json", SharedRoot(3, 1));
  const struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"check", three}, "lucompat: checking 3 roots: 9 components, 18 walked"},
      {{"check", three, "--trace"}, "lucompat: checking: root 1 of 3"},
  };
  for (const auto& c : cases) {
    const Output run = LucompatErrOnTerminal(c.args, {"TERM=xterm"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
  }
}

// Standard input is compared with every output by the file behind it.
TEST(HostileFiles, NoOutputIsTheFileOnStandardInput) {
  const std::string session = ReadFile(Source("examples/need_save.json"));
  const std::string file = TempFile("s.json", session);
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"check", "-", "--html", file}},
      {{"check", "-", "--dot", file}},
      {{"check", "-", "--junit", file}},
      {{"graph", "-", "-o", file, "--no-svg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const Output run = LucompatReading(file, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lucompat: will not write " + file + ": it is the session file (standard input)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(file), session);
  }
}

// A fake dot on PATH that keeps its arguments and its process id beside it,
// then runs `then` (shell commands).
std::string FakeDot(const std::string& then) {
  const std::string dir = TestDir() + "bin/";
  mkdir(dir.c_str(), 0700);
  std::ofstream(dir + "dot") << "#!/bin/sh\necho \"$@\" > '" << dir << "args'\necho $$ > '" << dir << "pid.new'\nmv '"
                             << dir << "pid.new' '" << dir << "pid'\n"
                             << then << "\n";
  chmod((dir + "dot").c_str(), 0700);
  return dir;
}

// Waits up to ten seconds for `path` to exist.
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// The files of `dir` whose name holds `part`.
std::vector<std::string> FilesWith(const std::string& dir, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
  return found;
}

// "-" is standard output where it is the only writer there, refused where the
// report already is; a name that begins with "-" is a file.
TEST(HostileFiles, DashIsStandardOutputOrRefused) {
  const std::string e = Source("examples/need_save.json");
  const std::string dir = TestDir();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out_begins;
  } cases[] = {
      {{"check", e, "--json", "--dot", "-"},
       2,
       "lucompat: --dot -: standard output carries the JSON report; give --dot a file\n",
       ""},
      {{"check", e, "--html", "-"},
       2,
       "lucompat: --html -: standard output carries the summary; give --html a file\n",
       ""},
      {{"check", e, e, "--junit", "-"},
       2,
       "lucompat: --junit -: standard output carries the suite's lines; give --junit a file\n",
       ""},
      {{"graph", e, "-o", "-"}, 0, "", "digraph scope {"},
      {{"generate", "-o", "-"}, 0, "", "{\"format\": \"lucompat-session/1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2]);
    const Output run = LucompatIn(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out.substr(0, c.out_begins.size()), c.out_begins);
    EXPECT_EQ(access((dir + "-").c_str(), F_OK), -1) << "no file named -";
  }
  // dot is handed no path at all, so none can pass for an option.
  const std::string bin = FakeDot("cat > /dev/null; echo '<svg/>'");
  const Output run = LucompatIn(dir, {"graph", e, "--output=-x.dot"}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(bin + "args"), "-Tsvg\n");
  EXPECT_EQ(ReadFile(dir + "-x.svg"), "<svg/>\n");
  EXPECT_EQ(ReadFile(dir + "-x.dot").substr(0, 15), "digraph scope {");
}

// 280 references that each open all 280: 78,400 links.
std::string DenseOpens(int count) {
  std::string all, objects;
  for (int i = 0; i < count; ++i) all += (i ? ", \"R" : "\"R") + std::to_string(i) + "\"";
  for (int i = 0; i < count; ++i)
    objects += (i ? ", \"R" : "\"R") + std::to_string(i) + "\": {\"kind\": \"reference\", \"opens\": [" + all + "]}";
  return kHead + "\"objects\": {" + objects + "}, \"editor\": {\"roots\": [\"R0\"]}}";
}

// Graphviz is given only what it lays out quickly, within a time limit.
TEST(HostileFiles, GraphvizIsBounded) {
  const std::string dense = TempFile("dense.json", DenseOpens(280));
  const std::string dot = TempPath("dense.dot");
  Output run = Lucompat({"graph", dense, "-o", dot});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("lucompat: 280 objects and 78,120 links are too many to lay out quickly; no SVG rendered"),
            std::string::npos)
      << run.err;
  const std::string page = TempPath("dense.html");
  const std::string bin = FakeDot("cat > /dev/null; exec sleep 30");
  run = Lucompat({"check", dense, "--html", page}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(access((bin + "pid").c_str(), F_OK), -1) << "dot was not asked";
  // A dot that takes too long is stopped.
  const std::string small = Source("examples/need_save.json");
  run = Lucompat({"graph", small, "-o", TempPath("small.dot")},
                 {"PATH=" + bin + ":/usr/bin:/bin", "LUCOMPAT_DOT_TIMEOUT=0.5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("lucompat: no SVG rendered: dot took longer than 0.5 s and was stopped\n"), std::string::npos)
      << run.err;
  ASSERT_TRUE(AppearsSoon(bin + "pid"));
  EXPECT_FALSE(Alive(std::stoi(ReadFile(bin + "pid"))));
}

// SIGTERM and SIGINT stop dot and leave every output as it was.
TEST(HostileFiles, AnInterruptStopsDotAndKeepsTheOutputs) {
  const std::string small = Source("examples/need_save.json");
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const std::string bin = FakeDot("cat > /dev/null; exec sleep 30");
    std::remove((bin + "pid").c_str());
    const std::string page = TempFile("page.html", "the previous page\n");
    const Running running = StartLucompat({"check", small, "--html", page}, {"PATH=" + bin + ":/usr/bin:/bin"});
    ASSERT_TRUE(AppearsSoon(bin + "pid"));
    const pid_t dot = std::stoi(ReadFile(bin + "pid"));
    kill(running.pid, sig);
    const Output run = WaitFor(running);
    EXPECT_EQ(run.status, 128 + sig);
    EXPECT_FALSE(Alive(dot));
    EXPECT_EQ(ReadFile(page), "the previous page\n");
    EXPECT_EQ(FilesWith(TestDir(), "lucompat-"), std::vector<std::string>{});
  }
  // Interrupted while the output is being written: the temporary file goes.
  const std::string out = TempFile("big.json", "the previous file\n");
  const Running running = StartLucompat({"generate", "--objects", "20000000", "-o", out});
  for (int i = 0; i < 1000 && FilesWith(TestDir(), "big.json.lucompat-").empty(); ++i) usleep(10000);
  ASSERT_EQ(FilesWith(TestDir(), "big.json.lucompat-").size(), 1u);
  kill(running.pid, SIGTERM);
  EXPECT_EQ(WaitFor(running).status, 143);
  EXPECT_EQ(ReadFile(out), "the previous file\n");
  EXPECT_EQ(FilesWith(TestDir(), "lucompat-"), std::vector<std::string>{});
}

// A reader that is gone is a failed write without a line; a device that
// fails is reported and never removed.
TEST(HostileFiles, GoneReadersAndFailingDevices) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  Output run =
      LucompatToDevice({"check", Source("examples/exportable.json"), "--trace"}, "/dev/fd/" + std::to_string(ends[1]));
  close(ends[1]);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "");
  run = Lucompat({"generate", "-o", "/dev/full"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "lucompat: cannot write /dev/full: No space left on device\n");
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Ids that break a format, through the summary and the graph: the terminal
// gets escapes, the SVG reads back as XML.
TEST(HostileFiles, HostileIdsAreEscapedInEveryOutput) {
  const std::string ids[] = {"A\xEF\xBF\xBE",
                             "B\xEF\xBF\xBF",
                             "C\xC2\x9B"
                             "31m",
                             "D\xE2\x80\xAE",
                             "E\"F",
                             "G<&>"};
  std::string children, objects;
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    const std::string instance = "I" + std::to_string(i);
    children += (i ? ", \"" : "\"") + instance + "\"";
    objects += ", \"" + instance + "\": {\"kind\": \"instance\", \"of\": " + nlohmann::json(ids[i]).dump() + "}, " +
               nlohmann::json(ids[i]).dump() + ": {\"kind\": \"reference\", \"type\": \"Sketch\"}";
  }
  const std::string file =
      TempFile("ids.json", kHead +
                               "\"objects\": {\"R\": {\"kind\": \"reference\", \"status\": \"modified\", "
                               "\"children\": [" +
                               children + "]}" + objects + "}, \"editor\": {\"roots\": [\"R\"]}}");
  const std::string dot = TempPath("ids.dot");
  const Output run = Lucompat({"check", file, "--why", "--dot", dot});
  EXPECT_EQ(run.status, 1) << run.err;
  for (const char* raw : {"\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xC2\x9B", "\xE2\x80\xAE"}) {
    EXPECT_EQ(run.out.find(raw), std::string::npos);
    EXPECT_EQ(run.err.find(raw), std::string::npos);
  }
  for (const char* shown : {"A\\u{FFFE}", "B\\u{FFFF}", "C\\u{9B}31m", "D\\u{202E}"})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
  // Placed at the object's type: the file is one line.
  const std::size_t warned = run.err.find("warning: " + file + ":1:");
  EXPECT_NE(warned, std::string::npos) << run.err;
  EXPECT_NE(run.err.find(": object \"E\\\"F\": type \"Sketch\"", warned), std::string::npos) << run.err;
  // The JSON report holds the ids as they are.
  const Output json = Lucompat({"check", file, "--json"});
  const nlohmann::json report = nlohmann::json::parse(json.out);
  std::vector<std::string> named;
  for (const auto& id : report["identificators"]) named.push_back(id.get<std::string>());
  for (const std::string& id : ids) EXPECT_NE(std::find(named.begin(), named.end(), id), named.end());
  // JUnit and the SVG read back as XML.
  const std::string junit = TempPath("ids.xml");
  EXPECT_EQ(Lucompat({"check", file, Source("examples/exportable.json"), "--junit", junit, "--trace"}).status, 0);
  auto parses_as_xml = [](const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' '" + path + "'";
    return WEXITSTATUS(std::system(command.c_str())) == 0;
  };
  EXPECT_TRUE(parses_as_xml(junit)) << ReadFile(junit).substr(0, 2000);
  if (access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz is not installed";
  const std::string svg = dot.substr(0, dot.size() - 4) + ".svg";
  ASSERT_EQ(access(svg.c_str(), F_OK), 0) << run.err;
  EXPECT_TRUE(parses_as_xml(svg)) << ReadFile(svg).substr(0, 2000);
}

// Every path of a suite is a case: a folder that cannot be listed and a path
// that is no regular file fail with their reason, without being opened.
TEST(HostileFiles, SuitePathsThatAreNoFilesFail) {
  const std::string dir = TestDir() + "suite/";
  const std::string good = ReadFile(Source("examples/exportable.json"));
  ASSERT_EQ(chmod(TestDir().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "locked").c_str(), 0755), 0);
  std::ofstream(dir + "a.json") << good;
  std::ofstream(dir + "locked/b.json") << good;
  ASSERT_EQ(chmod((dir + "locked").c_str(), 0), 0);
  const std::string shut = TestDir() + "shut";
  ASSERT_EQ(mkdir(shut.c_str(), 0), 0);
  const std::string fifo_dir = TestDir() + "fifo/";
  ASSERT_EQ(mkdir(fifo_dir.c_str(), 0755), 0);
  std::ofstream(fifo_dir + "a.json") << good;
  ASSERT_EQ(mkfifo((fifo_dir + "f.json").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"check", dir},
       "PASS " + dir + "a.json: allowed (No_Err), 1 object never checked\nFAIL " + dir + "locked: not run: " + dir +
           "locked: the folder cannot be read: Permission denied\nfailed:\n  FAIL " + dir + "locked: not run: " + dir +
           "locked: the folder cannot be read: Permission denied\n1 passed, 1 failed\n"},
      {{"check", shut},
       "FAIL " + shut + ": not run: " + shut + ": the folder cannot be read: Permission denied\n0 passed, 1 failed\n"},
      {{"check", fifo_dir},
       "PASS " + fifo_dir + "a.json: allowed (No_Err), 1 object never checked\nFAIL " + fifo_dir +
           "f.json: not run: " + fifo_dir + "f.json: is a FIFO, not a regular file\nfailed:\n  FAIL " + fifo_dir +
           "f.json: not run: " + fifo_dir + "f.json: is a FIFO, not a regular file\n1 passed, 1 failed\n"},
      {{"check", fifo_dir + "a.json", "/dev/null"},
       "PASS " + fifo_dir +
           "a.json: allowed (No_Err), 1 object never checked\nFAIL /dev/null: not run: /dev/null: is a character "
           "device, not a "
           "regular file\nfailed:\n  FAIL /dev/null: not run: /dev/null: is a character device, not a regular file\n1 "
           "passed, 1 failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Output run = LucompatUnprivileged(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  chmod((dir + "locked").c_str(), 0755);
  chmod(shut.c_str(), 0755);
}

// The files of a suite share the default bounds only with the files that run
// beside them: -j 4096 over two files divides by two.
TEST(HostileFiles, SuiteBoundsAreSharedByWhatRunsAtOnce) {
  const std::uint64_t memory =
      static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // Above the default for 4096 sessions at once (576 bytes a component),
  // far below that for two.
  const int children = static_cast<int>(memory / 2 / 576 / 4096 / 2 + 1);
  const std::string a = TempFile("a.json", SharedRoot(1, children)), b = TempFile("b.json", SharedRoot(1, children));
  const Output run = Lucompat({"check", a, b, "-j", "4096"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// A FIFO held open for writing and never written: a check that reads it can
// never finish, whatever the machine's load.
class EndlessInput {
 public:
  EndlessInput() : _path(TempPath("endless")) {
    if (mkfifo(_path.c_str(), 0600) == 0) _fd = open(_path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(_fd, 0) << _path;
  }
  ~EndlessInput() {
    if (_fd >= 0) close(_fd);
  }
  EndlessInput(const EndlessInput&) = delete;
  EndlessInput& operator=(const EndlessInput&) = delete;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
  int _fd = -1;
};

// Each case has a time limit; past it, its process is killed and it fails;
// one file is stopped the same way. The check that cannot finish reads an
// endless standard input, so that no limit races a real check.
TEST(HostileFiles, ASuiteCasePastItsTimeIsStopped) {
  const EndlessInput endless;
  const Output suite = WaitFor(StartLucompat({"check", "-", "-q", "--timeout", "0.5"}, {}, endless.path()));
  EXPECT_EQ(suite.status, 1);
  EXPECT_EQ(suite.out,
            "FAIL -: not run: the check took longer than --timeout 0.5 s and was stopped\n0 passed, 1 failed\n");
  const Output one = WaitFor(StartLucompat({"check", "-", "--timeout", "0.5"}, {}, endless.path()));
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(one.err, "lucompat: (standard input): the check took longer than --timeout 0.5 s and was stopped\n");
  EXPECT_EQ(one.out, "");
}

// The processes `pid` started.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

// SIGTERM during a suite of four at once stops the four and leaves the JUnit
// report of the run before.
TEST(HostileFiles, AnInterruptedSuiteStopsItsCasesAndKeepsItsReports) {
  std::vector<std::string> args = {"check", "-j", "4", "--timeout", "600"};
  for (int i = 0; i < 4; ++i) args.push_back(TempFile("slow.json", SharedRoot(3000, 50)));
  const std::string junit = TempFile("x.xml", "the previous report\n");
  args.insert(args.end(), {"--junit", junit, "--max-work", "100000000000", "--max-components", "100000000"});
  const Running running = StartLucompat(args);
  std::vector<pid_t> children;
  for (int i = 0; i < 1000 && children.size() < 4; ++i) {
    usleep(10000);
    children = ChildrenOf(running.pid);
  }
  ASSERT_EQ(children.size(), 4u);
  kill(running.pid, SIGTERM);
  const Output run = WaitFor(running);
  EXPECT_EQ(run.status, 143);
  for (const pid_t child : children) EXPECT_FALSE(Alive(child));
  EXPECT_EQ(ReadFile(junit), "the previous report\n");
  EXPECT_EQ(FilesWith(TestDir(), "lucompat-"), std::vector<std::string>{});
}

}  // namespace
}  // namespace lucompat_tool_test
