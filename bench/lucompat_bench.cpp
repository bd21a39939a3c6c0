// lucompat_bench: the engine's checks over sessions of 1,000 to 1,000,000
// components, against the host calls alone on the same sessions, and the
// lucompat tool's check of a session file against the parse of its bytes.
//
//   lucompat_bench [benchmark flags]            every family, then the targets
//   lucompat_bench --benchmark_filter=BM_BareWalk
//   lucompat_bench --peak-memory[=N] [--shape=reference|occurrence]
//   lucompat_bench --tool-peak=FILE             the memory of check --json FILE, by phase
//   lucompat_bench --read-peak=FILE             the memory from FILE's text to its session
//
// Sessions are built once per size, outside the timing. Each iteration
// constructs an engine, runs the check and destroys the engine; the answer and
// the reference balance are checked after every iteration, outside the timing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "LuCompatibilityIntCmdEngine.h"
#include "allocations.h"
#include "bare_walk.h"
#include "checks.h"
#include "engine_inspect.h"
#include "hostile_shapes.h"
#include "hostsim/arena.h"
#include "hostsim/trace.h"
#include "peak_memory.h"
#include "sessions.h"
#include "tool_peak.h"

#ifdef LUCOMPAT_BENCH_HAVE_LOADER
#include <simdjson.h>

#include "generate.h"
#include "session_file.h"
#endif
#ifdef LUCOMPAT_BENCH_HAVE_REPORT
#include "check_run.h"
#include "dot_writer.h"
#include "expansion_count.h"
#include "json_writer.h"
#endif

namespace lucompat_bench {
namespace {

std::size_t IdentificatorCount(const LuCompatibilityIntCmdEngine& engine) {
  return static_cast<std::size_t>(lucompat_inspect::Identificators(engine).Size());
}

/// Installs a session for one benchmark with the trace channel on or off, and
/// puts the previous sink back afterwards.
class Installed {
 public:
  Installed(hostsim::Session& session, bool traced) : _session(session) {
    _session.settings().trace = traced;
    _previous = hostsim::SetTraceSink(traced ? &_discard : nullptr);
    _session.Install();
  }
  ~Installed() {
    _session.Uninstall();
    hostsim::SetTraceSink(_previous);
    _session.settings().trace = false;
  }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  hostsim::Session& _session;
  hostsim::DiscardSink _discard;
  hostsim::TraceSink* _previous = nullptr;
};

/// What one iteration made: fallible host calls, allocations and page faults
/// (minor ones: fresh memory the system hands over).
struct Made {
  std::uint64_t calls = 0;
  std::uint64_t allocations = 0;
  std::uint64_t page_faults = 0;
};

std::uint64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_minflt);
}

/// Items, complexity and counters of a run.
void Report(benchmark::State& state, const Expected& expected, const Made& made) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected.components));
  state.SetComplexityN(static_cast<std::int64_t>(expected.components));
  state.counters["components"] = static_cast<double>(expected.components);
  state.counters["calls/component"] = static_cast<double>(made.calls) / static_cast<double>(expected.components);
  state.counters["allocations"] = static_cast<double>(made.allocations);
  state.counters["page_faults"] = static_cast<double>(made.page_faults);
}

std::string RunName(const char* family, const benchmark::State& state) {
  return std::string(family) + "/" + std::to_string(state.range(0));
}

// Times whole checks on `built`, each `check(engine, key)` on a new engine,
// and checks the verdict and the reference balance of every run outside the
// timing.
template <class Check>
void TimeChecks(benchmark::State& state, BuiltSession& built, const std::string& what, Check check) {
  Made made;
  for (auto _ : state) {
    const std::uint64_t calls_before = built.session->fallible_calls();
    const std::uint64_t allocations_before = Allocations();
    const std::uint64_t faults_before = PageFaults();
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    const HRESULT hr = check(*engine, key);
    state.PauseTiming();
    made.page_faults = PageFaults() - faults_before;
    made.calls = built.session->fallible_calls() - calls_before;
    made.allocations = Allocations() - allocations_before;
    ExpectCleanVerdict(what, hr, key, IdentificatorCount(*engine), built.expected.identificators);
    state.ResumeTiming();
    engine.reset();
    state.PauseTiming();
    ExpectBalanced(what, *built.session);
    state.ResumeTiming();
  }
  Report(state, built.expected, made);
}

void TimeEditorChecks(benchmark::State& state, BuiltSession& built, const std::string& what) {
  TimeChecks(state, built, what, [](LuCompatibilityIntCmdEngine& engine, VEXUnicodeString& key) {
    return engine.CheckObjectsInEditor(key, 0);
  });
}

void EditorCheck(benchmark::State& state, const char* family, Shape shape, bool traced) {
  BuiltSession& built = CachedSession(shape, static_cast<std::size_t>(state.range(0)));
  Installed installed(*built.session, traced);
  const std::string what = RunName(family, state);
  TimeEditorChecks(state, built, what);
}

void BM_EditorCheck(benchmark::State& state) { EditorCheck(state, "BM_EditorCheck", Shape::ReferenceTree, false); }
void BM_EditorCheckOccurrence(benchmark::State& state) {
  EditorCheck(state, "BM_EditorCheckOccurrence", Shape::OccurrenceTree, false);
}
void BM_EditorCheckTraced(benchmark::State& state) {
  EditorCheck(state, "BM_EditorCheckTraced", Shape::ReferenceTree, true);
}
void BM_EditorCheckChain(benchmark::State& state) { EditorCheck(state, "BM_EditorCheckChain", Shape::Chain, false); }

// Several edited roots sharing 100,000 components: every pass of the editor
// entry walks the whole component list gathered so far.
void BM_EditorCheckRoots(benchmark::State& state) {
  constexpr std::size_t kTotal = 100000;
  static std::map<std::size_t, BuiltSession> sessions;
  const auto roots = static_cast<std::size_t>(state.range(0));
  auto it = sessions.find(roots);
  if (it == sessions.end()) {
    hostsim::SessionBuilder builder;
    BuiltSession built;
    built.expected = FillRoots(builder, roots, kTotal);
    built.session = builder.Build();
    it = sessions.emplace(roots, std::move(built)).first;
  }
  BuiltSession& built = it->second;
  Installed installed(*built.session, false);
  const std::string what = RunName("BM_EditorCheckRoots", state);
  // One check first, outside the timing: the stand-in makes some of its
  // objects' parts on first use, which a run of one iteration would count
  // among the check's allocations.
  {
    LuCompatibilityIntCmdEngine engine;
    VEXUnicodeString key("");
    const HRESULT hr = engine.CheckObjectsInEditor(key, 0);
    ExpectCleanVerdict(what, hr, key, IdentificatorCount(engine), built.expected.identificators);
  }
  TimeEditorChecks(state, built, what);
  state.counters["roots"] = static_cast<double>(roots);
}

// Times `run` (a bare walk or a bare check) on the session of `shape`, and
// checks outside the timing that it counted the expected number of `what`
// (the components collected, or the identificators obtained) and gave every
// reference back.
template <class Run>
void TimeBare(benchmark::State& state, const char* family, Shape shape, Run run, const char* what,
              std::size_t Expected::*expected) {
  BuiltSession& built = CachedSession(shape, static_cast<std::size_t>(state.range(0)));
  Installed installed(*built.session, false);
  const std::string name = RunName(family, state);
  const std::size_t wanted = built.expected.*expected;
  Made made;
  for (auto _ : state) {
    const std::uint64_t calls_before = built.session->fallible_calls();
    const std::uint64_t allocations_before = Allocations();
    const std::uint64_t faults_before = PageFaults();
    const std::size_t counted = run();
    state.PauseTiming();
    made.page_faults = PageFaults() - faults_before;
    made.calls = built.session->fallible_calls() - calls_before;
    made.allocations = Allocations() - allocations_before;
    if (counted != wanted)
      Die(name, "counted " + std::to_string(counted) + " " + what + " instead of " + std::to_string(wanted));
    ExpectBalanced(name, *built.session);
    state.ResumeTiming();
  }
  Report(state, built.expected, made);
}

void BareWalkOf(benchmark::State& state, const char* family, Shape shape) {
  TimeBare(state, family, shape, BareWalk, "components", &Expected::components);
}

// The host calls of a clean check with no engine: the floor the contract sets.
void BareCheckOf(benchmark::State& state, const char* family, Shape shape) {
  TimeBare(state, family, shape, BareCheck, "identificators", &Expected::identificators);
}

void BM_BareWalk(benchmark::State& state) { BareWalkOf(state, "BM_BareWalk", Shape::ReferenceTree); }
void BM_BareCheck(benchmark::State& state) { BareCheckOf(state, "BM_BareCheck", Shape::ReferenceTree); }
void BM_BareWalkOccurrence(benchmark::State& state) {
  BareWalkOf(state, "BM_BareWalkOccurrence", Shape::OccurrenceTree);
}
void BM_BareCheckOccurrence(benchmark::State& state) {
  BareCheckOf(state, "BM_BareCheckOccurrence", Shape::OccurrenceTree);
}
void BM_BareCheckChain(benchmark::State& state) { BareCheckOf(state, "BM_BareCheckChain", Shape::Chain); }

void BM_IdsCheck(benchmark::State& state) {
  BuiltSession& built = CachedSession(Shape::Identifiers, static_cast<std::size_t>(state.range(0)));
  Installed installed(*built.session, false);
  VEXListValVEXPLMID ids;
  built.session->AppendIds(ids);
  TimeChecks(state, built, RunName("BM_IdsCheck", state),
             [&ids](LuCompatibilityIntCmdEngine& engine, VEXUnicodeString& key) {
               return engine.CheckObjectsInUX(ids, key, 0);
             });
}

#ifdef LUCOMPAT_BENCH_HAVE_LOADER
/// The generated files the tool's families read: a reference tree, an
/// occurrence tree and a chain, each clean, and the reference tree with an
/// unsaved reference in a thousand, whose check the unsaved-change test
/// refuses and whose report previews the three tests after it.
enum class FileShape { Reference, Occurrence, Chain, Refused };

/// A session file of about `n` objects as `lucompat generate` writes it (a
/// tree of fan-out 8 with a representation on one reference in ten, or a
/// chain of fan-out 1 without representations), with the host's trace
/// channel off.
const std::string& GeneratedFile(FileShape shape, std::size_t n) {
  static std::map<std::pair<FileShape, std::size_t>, std::string> files;
  auto it = files.find({shape, n});
  if (it == files.end()) {
    lucompat::GenerateOptions options;
    options.fanout = 8;
    options.depth = 64;
    options.objects = n;
    options.reps = 0.1;
    if (shape == FileShape::Occurrence) options.occurrence = true;
    if (shape == FileShape::Refused) options.unsaved = 0.001;
    if (shape == FileShape::Chain) {
      options.fanout = 1;
      options.depth = static_cast<int>(n);
      options.reps = 0;
    }
    std::string text = lucompat::GenerateSession(options);
    const std::string entry = "\"entry\": \"editor\",";
    const std::size_t at = text.find(entry);
    if (at == std::string::npos) Die("generated session", "no entry member to put the host settings after");
    text.insert(at + entry.size(), " \"host\": {\"trace\": false},");
    it = files.emplace(std::make_pair(shape, n), std::move(text)).first;
  }
  return it->second;
}

/// GeneratedFile(shape, n) written to a file of its own, removed when the
/// program ends.
[[maybe_unused]] const std::string& GeneratedPath(FileShape shape, std::size_t n) {
  struct Files {
    std::map<std::pair<FileShape, std::size_t>, std::string> paths;
    ~Files() {
      for (const auto& [key, path] : paths) std::filesystem::remove(path);
    }
  };
  static Files files;
  auto it = files.paths.find({shape, n});
  if (it == files.paths.end()) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("lucompat_bench_" + std::to_string(getpid()) + "_" + std::to_string(static_cast<int>(shape)) + "_" +
          std::to_string(n) + ".json"))
            .string();
    const std::string& bytes = GeneratedFile(shape, n);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Die("generated session", "cannot write " + path);
    it = files.paths.emplace(std::make_pair(shape, n), path).first;
  }
  return it->second;
}

void ReportFile(benchmark::State& state, std::size_t bytes, std::size_t objects) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects));
  state.SetComplexityN(static_cast<std::int64_t>(objects));
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// Reading a generated file from memory into its session, every rule of the
// format judged: what the tool does before it counts and checks. The tool's
// own families run as the tool does, without the arena's huge-page advice
// (lucompat's main turns it off).
void ReadSession(benchmark::State& state, FileShape shape, const char* family) {
  const hostsim::ScopedHugePageAdvice as_the_tool(false);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& bytes = GeneratedFile(shape, n);
  const std::string what = RunName(family, state);
  std::size_t objects = 0;
  for (auto _ : state) {
    lucompat::LoadError error;
    std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(bytes, error);
    state.PauseTiming();
    if (!session) Die(what, "the generated file was refused: " + error.Describe("generated"));
    objects = session->object_count();
    session.reset();
    state.ResumeTiming();
  }
  ReportFile(state, bytes.size(), objects);
}

// BM_LoadSession over every size, for its growth; BM_ReadSession at the
// sizes of the tool's families, beside the other shapes.
void BM_LoadSession(benchmark::State& state) { ReadSession(state, FileShape::Reference, "BM_LoadSession"); }
void BM_ReadSession(benchmark::State& state) { ReadSession(state, FileShape::Reference, "BM_ReadSession"); }
void BM_ReadSessionOccurrence(benchmark::State& state) {
  ReadSession(state, FileShape::Occurrence, "BM_ReadSessionOccurrence");
}
void BM_ReadSessionChain(benchmark::State& state) { ReadSession(state, FileShape::Chain, "BM_ReadSessionChain"); }

// The engine's check alone on the session of the generated file, built once
// outside the timing: the part of the tool's check that no loader or report
// can take off, beside the parse it is compared with.
void CheckOfFile(benchmark::State& state, FileShape shape, const char* family) {
  const hostsim::ScopedHugePageAdvice as_the_tool(false);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string what = RunName(family, state);
  static std::map<std::pair<FileShape, std::size_t>, BuiltSession> sessions;
  auto it = sessions.find({shape, n});
  if (it == sessions.end()) {
    lucompat::LoadError error;
    BuiltSession built;
    built.session = lucompat::LoadAndBuild(GeneratedFile(shape, n), error);
    if (!built.session) Die(what, "the generated file was refused: " + error.Describe("generated"));
    built.expected.objects = built.session->object_count();
    it = sessions.emplace(std::make_pair(shape, n), std::move(built)).first;
  }
  BuiltSession& built = it->second;
  Installed installed(*built.session, false);
  // The generated files are clean; one untimed check confirms it and counts
  // the identificators every check must find (in a reference tree or a
  // chain every object is a component with one).
  {
    LuCompatibilityIntCmdEngine engine;
    VEXUnicodeString key("");
    const HRESULT hr = engine.CheckObjectsInEditor(key, 0);
    const std::size_t found = IdentificatorCount(engine);
    ExpectCleanVerdict(what, hr, key, found, shape == FileShape::Occurrence ? found : built.expected.objects);
    built.expected.components = built.expected.identificators = found;
  }
  TimeEditorChecks(state, built, what);
}

void BM_CheckOfFile(benchmark::State& state) { CheckOfFile(state, FileShape::Reference, "BM_CheckOfFile"); }
void BM_CheckOfFileOccurrence(benchmark::State& state) {
  CheckOfFile(state, FileShape::Occurrence, "BM_CheckOfFileOccurrence");
}
void BM_CheckOfFileChain(benchmark::State& state) { CheckOfFile(state, FileShape::Chain, "BM_CheckOfFileChain"); }

#ifdef LUCOMPAT_BENCH_HAVE_REPORT
// The count the check is bounded by (the components it collects and the
// components its passes walk), alone, on the session of the generated file
// built once outside the timing.
void CountOfFile(benchmark::State& state, FileShape shape, const char* family) {
  const hostsim::ScopedHugePageAdvice as_the_tool(false);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string what = RunName(family, state);
  static std::map<std::pair<FileShape, std::size_t>, std::unique_ptr<hostsim::Session>> sessions;
  auto it = sessions.find({shape, n});
  if (it == sessions.end()) {
    lucompat::LoadError error;
    std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(GeneratedFile(shape, n), error);
    if (!session) Die(what, "the generated file was refused: " + error.Describe("generated"));
    it = sessions.emplace(std::make_pair(shape, n), std::move(session)).first;
  }
  const hostsim::Session& session = *it->second;
  lucompat::CheckCost cost;
  for (auto _ : state) {
    cost = lucompat::CountCost(session, session.entry());
    benchmark::DoNotOptimize(cost);
  }
  if (cost.components == 0 || cost.work < cost.components) Die(what, "the count found no component");
  state.counters["components"] = static_cast<double>(cost.components);
  ReportFile(state, GeneratedFile(shape, n).size(), session.object_count());
}

void BM_CountOfFile(benchmark::State& state) { CountOfFile(state, FileShape::Reference, "BM_CountOfFile"); }
void BM_CountOfFileOccurrence(benchmark::State& state) {
  CountOfFile(state, FileShape::Occurrence, "BM_CountOfFileOccurrence");
}
void BM_CountOfFileChain(benchmark::State& state) { CountOfFile(state, FileShape::Chain, "BM_CountOfFileChain"); }

/// An output stream that drops what it is given.
class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&_buffer) {}

 private:
  class Buffer : public std::streambuf {
   protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  };
  Buffer _buffer;
};

// The file read into its session as the tool reads it, with the warnings it
// works out from the session; dies when the file is refused.
std::unique_ptr<hostsim::Session> ReadAsTheTool(const std::string& path, const std::string& what) {
  lucompat::ReadResult read = lucompat::ReadSessionFile(path);
  if (!read) Die(what, "the generated file was refused: " + read.error().Describe(path));
  benchmark::DoNotOptimize(lucompat::FileWarnings(*read.session(), std::string_view()));
  return std::move(read.session());
}

// The check as `lucompat check --json FILE` runs it: the file's entry, the
// trace channel off, the calls the explanation reads recorded and explained.
lucompat::CheckOptions OptionsOfTheTool(const hostsim::Session& session) {
  lucompat::CheckOptions options;
  options.entry = session.entry();
  options.rep_only = session.rep_only();
  options.keep_trace = false;
  options.explain = true;
  return options;
}

// What `lucompat check --json FILE` does, from reading the file to writing
// the report, with the report going nowhere.
void ToolCheck(benchmark::State& state, FileShape shape, const char* family) {
  const hostsim::ScopedHugePageAdvice as_the_tool(false);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& path = GeneratedPath(shape, n);
  const std::string what = RunName(family, state);
  const std::optional<std::string> expected_key =
      shape == FileShape::Refused ? "ErrorMsg.NeedSave" : std::optional<std::string>("No_Err");
  NullStream sink;
  std::size_t objects = 0;
  for (auto _ : state) {
    // As `lucompat check --json FILE` does it: read the file into its
    // session, the file's warnings worked out, count the components against
    // the bound, run the check with the entry's calls recorded and explained
    // from the session, then the previews of the tests the chain did not
    // reach on the same session.
    std::unique_ptr<hostsim::Session> session = ReadAsTheTool(path, what);
    const lucompat::CheckOptions options = OptionsOfTheTool(*session);
    benchmark::DoNotOptimize(lucompat::CountCost(*session, options.entry));
    lucompat::CheckLists lists;
    lucompat::Report report = lucompat::RunCheck(*session, options, &lists);
    lucompat::AddPreviews(*session, lists, report);
    lucompat::WriteJson(sink, report);
    state.PauseTiming();
    if (report.key != expected_key || !report.balanced || (report.trace && !report.trace->empty()))
      Die(what, "the check of the generated file did not answer " + *expected_key + " with the trace off");
    if (shape == FileShape::Refused && report.explanation.tests.size() != 4)
      Die(what, "the refused check did not preview the three tests after the unsaved-change test");
    objects = session->object_count();
    state.ResumeTiming();
  }
  ReportFile(state, GeneratedFile(shape, n).size(), objects);
}

void BM_ToolCheck(benchmark::State& state) { ToolCheck(state, FileShape::Reference, "BM_ToolCheck"); }
void BM_ToolCheckOccurrence(benchmark::State& state) {
  ToolCheck(state, FileShape::Occurrence, "BM_ToolCheckOccurrence");
}
void BM_ToolCheckChain(benchmark::State& state) { ToolCheck(state, FileShape::Chain, "BM_ToolCheckChain"); }
void BM_ToolCheckRefused(benchmark::State& state) { ToolCheck(state, FileShape::Refused, "BM_ToolCheckRefused"); }

// What `lucompat graph FILE -o F` does, from reading the file to the DOT text
// with the check's verdict, written as it is made to a stream that drops it,
// and the size of what it draws (too large at these sizes for an SVG, which
// the tool then leaves out).
void BM_ToolGraph(benchmark::State& state) {
  const hostsim::ScopedHugePageAdvice as_the_tool(false);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& path = GeneratedPath(FileShape::Reference, n);
  const std::string what = RunName("BM_ToolGraph", state);
  NullStream sink;
  std::size_t objects = 0;
  for (auto _ : state) {
    std::unique_ptr<hostsim::Session> session = ReadAsTheTool(path, what);
    const lucompat::CheckOptions options = OptionsOfTheTool(*session);
    benchmark::DoNotOptimize(lucompat::CountComponents(*session, options.entry));
    lucompat::Report report = lucompat::RunCheck(*session, options);
    const lucompat::ScopeShape shape = lucompat::WriteScopeDot(sink, *session, options.entry, &report);
    state.PauseTiming();
    if (report.key != "No_Err" || shape.nodes != session->object_count())
      Die(what, "the graph of the generated file does not draw its clean scope");
    objects = session->object_count();
    state.ResumeTiming();
  }
  ReportFile(state, GeneratedFile(FileShape::Reference, n).size(), objects);
}

// The DOT writer alone, with the verdict of the check, on the session of the
// generated file checked once outside the timing.
void BM_ScopeDot(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string what = RunName("BM_ScopeDot", state);
  lucompat::LoadResult loaded = lucompat::LoadSessionFile(GeneratedPath(FileShape::Reference, n));
  if (!loaded) Die(what, "the generated file was refused");
  const lucompat::SessionFile& model = loaded.file();
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(model);
  lucompat::CheckOptions options;
  options.entry = model.entry;
  options.keep_trace = false;
  options.explain = true;
  const lucompat::Report report = lucompat::RunCheck(*session, options);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string dot = lucompat::ScopeDot(*session, options.entry, &report);
    const lucompat::ScopeShape shape = lucompat::ScopeShapeOf(*session, options.entry);
    bytes = dot.size();
    benchmark::DoNotOptimize(shape);
  }
  ReportFile(state, bytes, session->object_count());
}

#endif

// simdjson's own parse of the bytes the tool's check reads, with a fresh
// parser each time, as the tool has.
void ParseOnly(benchmark::State& state, FileShape shape, const char* family) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& bytes = GeneratedFile(shape, n);
  const std::string what = RunName(family, state);
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(bytes.data(), bytes.size(), true).get(document) != simdjson::SUCCESS)
      Die(what, "simdjson refused the generated file");
    benchmark::DoNotOptimize(document);
  }
  simdjson::dom::parser parser;
  simdjson::dom::object objects;
  if (parser.parse(bytes.data(), bytes.size(), true)["objects"].get(objects) != simdjson::SUCCESS)
    Die(what, "the generated file has no objects");
  ReportFile(state, bytes.size(), objects.size());
}

// What a reader of the file takes from simdjson at the least: every key and
// every value of the document read once, by its type. With the DOM API the
// document is parsed whole first and its tape walked; with the on-demand API
// the text is walked as it is parsed, nothing kept.
struct Visited {
  std::size_t values = 0;
  std::size_t text_bytes = 0;
};

void VisitDom(simdjson::dom::element e, Visited& seen) {
  ++seen.values;
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT:
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(e)) {
        seen.text_bytes += field.key.size();
        VisitDom(field.value, seen);
      }
      break;
    case simdjson::dom::element_type::ARRAY:
      for (simdjson::dom::element item : simdjson::dom::array(e)) VisitDom(item, seen);
      break;
    case simdjson::dom::element_type::STRING:
      seen.text_bytes += std::string_view(e).size();
      break;
    default:
      break;
  }
}

void VisitOnDemand(simdjson::ondemand::value v, Visited& seen) {
  ++seen.values;
  switch (v.type()) {
    case simdjson::ondemand::json_type::object:
      for (simdjson::ondemand::field field : v.get_object()) {
        seen.text_bytes += std::string_view(field.unescaped_key()).size();
        VisitOnDemand(field.value(), seen);
      }
      break;
    case simdjson::ondemand::json_type::array:
      for (simdjson::ondemand::value item : v.get_array()) VisitOnDemand(item, seen);
      break;
    case simdjson::ondemand::json_type::string:
      seen.text_bytes += std::string_view(v.get_string()).size();
      break;
    case simdjson::ondemand::json_type::number:
      benchmark::DoNotOptimize(v.get_double());
      break;
    case simdjson::ondemand::json_type::boolean:
      benchmark::DoNotOptimize(bool(v.get_bool()));
      break;
    case simdjson::ondemand::json_type::null:
      benchmark::DoNotOptimize(v.is_null());
      break;
  }
}

// The reference-tree file read whole by each API, with a fresh parser each
// time as the tool has; both must see the same values.
void BM_ReadDom(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const simdjson::padded_string bytes(GeneratedFile(FileShape::Reference, n));
  Visited seen;
  for (auto _ : state) {
    seen = {};
    simdjson::dom::parser parser;
    VisitDom(parser.parse(bytes), seen);
    benchmark::DoNotOptimize(seen);
  }
  state.counters["values"] = static_cast<double>(seen.values);
  ReportFile(state, bytes.size(), n);
}

void BM_ReadOnDemand(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const simdjson::padded_string bytes(GeneratedFile(FileShape::Reference, n));
  Visited seen;
  for (auto _ : state) {
    seen = {};
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document = parser.iterate(bytes);
    VisitOnDemand(document.get_value(), seen);
    benchmark::DoNotOptimize(seen);
  }
  simdjson::dom::parser check;
  Visited dom;
  VisitDom(check.parse(bytes), dom);
  if (seen.values != dom.values || seen.text_bytes != dom.text_bytes)
    Die(RunName("BM_ReadOnDemand", state), "the on-demand walk saw other values than the DOM's");
  state.counters["values"] = static_cast<double>(seen.values);
  ReportFile(state, bytes.size(), n);
}

void BM_ParseOnly(benchmark::State& state) { ParseOnly(state, FileShape::Reference, "BM_ParseOnly"); }
void BM_ParseOnlyOccurrence(benchmark::State& state) {
  ParseOnly(state, FileShape::Occurrence, "BM_ParseOnlyOccurrence");
}
void BM_ParseOnlyChain(benchmark::State& state) { ParseOnly(state, FileShape::Chain, "BM_ParseOnlyChain"); }
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] void FileSizes(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// The reference-tree families stand together so that they share the cached
// sessions; each shape is built once.
BENCHMARK(BM_EditorCheck)->Apply(Sizes);
BENCHMARK(BM_BareWalk)->Apply(Sizes);
BENCHMARK(BM_BareCheck)->Apply(Sizes);
BENCHMARK(BM_EditorCheckTraced)->Apply(Sizes);
BENCHMARK(BM_EditorCheckOccurrence)->Apply(Sizes);
BENCHMARK(BM_BareWalkOccurrence)->Apply(Sizes);
BENCHMARK(BM_BareCheckOccurrence)->Apply(Sizes);
BENCHMARK(BM_EditorCheckChain)->Apply(Sizes);
BENCHMARK(BM_BareCheckChain)->Apply(Sizes);
BENCHMARK(BM_IdsCheck)->Apply(Sizes);
BENCHMARK(BM_EditorCheckRoots)->RangeMultiplier(10)->Range(1, 1000)->Unit(benchmark::kMillisecond);
#ifdef LUCOMPAT_BENCH_HAVE_LOADER
BENCHMARK(BM_LoadSession)->Apply(Sizes);
#ifdef LUCOMPAT_BENCH_HAVE_REPORT
BENCHMARK(BM_ToolCheck)->Apply(FileSizes);
BENCHMARK(BM_ToolCheckOccurrence)->Apply(FileSizes);
BENCHMARK(BM_ToolCheckChain)->Apply(FileSizes);
BENCHMARK(BM_ToolCheckRefused)->Apply(FileSizes);
BENCHMARK(BM_CountOfFile)->Apply(FileSizes);
BENCHMARK(BM_CountOfFileOccurrence)->Apply(FileSizes);
BENCHMARK(BM_CountOfFileChain)->Apply(FileSizes);
BENCHMARK(BM_ToolGraph)->Apply(FileSizes);
BENCHMARK(BM_ScopeDot)->Apply(FileSizes);
#endif
BENCHMARK(BM_ReadSession)->Apply(FileSizes);
BENCHMARK(BM_ReadSessionOccurrence)->Apply(FileSizes);
BENCHMARK(BM_ReadSessionChain)->Apply(FileSizes);
BENCHMARK(BM_ParseOnly)->Apply(FileSizes);
BENCHMARK(BM_ParseOnlyOccurrence)->Apply(FileSizes);
BENCHMARK(BM_ParseOnlyChain)->Apply(FileSizes);
BENCHMARK(BM_ReadDom)->Apply(FileSizes);
BENCHMARK(BM_ReadOnDemand)->Apply(FileSizes);
BENCHMARK(BM_CheckOfFile)->Apply(FileSizes);
BENCHMARK(BM_CheckOfFileOccurrence)->Apply(FileSizes);
BENCHMARK(BM_CheckOfFileChain)->Apply(FileSizes);
#endif

/// The console reporter, keeping the time per run of every benchmark for the
/// ratios printed at the end. The ratios take the processor time of a run:
/// every case runs on one thread, and on a machine with more runnable
/// threads than processors the elapsed time also counts the time the run
/// waited for one, which falls on a case and its floor unevenly.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  // With repetitions the median stands for a case; without, its one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && _from_median.contains(name)) continue;
      if (median) _from_median.insert(name);
      _seconds[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) _bytes_per_second[name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  /// The targets, each with its figure from this run and whether it is met,
  /// then figures for information. A figure whose runs were left out is not
  /// printed.
  void PrintRatios() const {
    std::printf("\nTargets (processor time per run, medians of this run):\n");
    for (const char* shape : {"", "Occurrence", "Chain"})
      Target(
          std::string("BM_EditorCheck") + shape + "/1000000 / BM_BareCheck" + shape + "/1000000",
          Ratio(std::string("BM_EditorCheck") + shape + "/1000000", std::string("BM_BareCheck") + shape + "/1000000"),
          1.10);
    Target("growth 10^5 -> 10^6 of BM_EditorCheck / that of BM_BareCheck",
           Ratio(Growth("BM_EditorCheck"), Growth("BM_BareCheck")), 1.10);
    // The tool's lower bound: parsing the file and checking its session,
    // which no loader or report can take off.
    for (const std::string shape : {"", "Occurrence", "Chain"})
      for (const std::string n : {"100000", "1000000"})
        Target("BM_ToolCheck" + shape + "/" + n + " / (BM_ParseOnly" + shape + "/" + n + " + BM_CheckOfFile" + shape +
                   "/" + n + ")",
               Ratio(Seconds("BM_ToolCheck" + shape + "/" + n),
                     Sum(Seconds("BM_ParseOnly" + shape + "/" + n), Seconds("BM_CheckOfFile" + shape + "/" + n))),
               2.0);
    // A check the unsaved-change test refuses, with the previews of the
    // tests after it, against the allowed check of a file of the same size.
    for (const std::string n : {"100000", "1000000"})
      Target("BM_ToolCheckRefused/" + n + " / BM_ToolCheck/" + n,
             Ratio("BM_ToolCheckRefused/" + n, "BM_ToolCheck/" + n), 1.25);
    for (const std::string shape : {"", "Occurrence", "Chain"})
      Target("growth 10^5 -> 10^6 of BM_ToolCheck" + shape + " / that of BM_CheckOfFile" + shape,
             Ratio(Growth("BM_ToolCheck" + shape), Growth("BM_CheckOfFile" + shape)), 1.10);

    std::printf("\nFor information:\n");
    Info("BM_BareCheck/1000000 / BM_BareWalk/1000000 (the contract's calls over the walk)",
         Ratio("BM_BareCheck/1000000", "BM_BareWalk/1000000"));
    Info("BM_EditorCheck/1000000 / BM_BareWalk/1000000", Ratio("BM_EditorCheck/1000000", "BM_BareWalk/1000000"));
    Info("growth 10^5 -> 10^6 of BM_EditorCheckOccurrence / that of BM_BareCheckOccurrence",
         Ratio(Growth("BM_EditorCheckOccurrence"), Growth("BM_BareCheckOccurrence")));
    Info("growth 10^5 -> 10^6 of BM_EditorCheckChain / that of BM_BareCheckChain",
         Ratio(Growth("BM_EditorCheckChain"), Growth("BM_BareCheckChain")));
    for (const char* family :
         {"BM_EditorCheck", "BM_BareWalk", "BM_BareCheck", "BM_EditorCheckOccurrence", "BM_BareWalkOccurrence",
          "BM_BareCheckOccurrence", "BM_EditorCheckChain", "BM_BareCheckChain", "BM_IdsCheck"})
      Info(std::string("growth 10^5 -> 10^6 of ") + family, Growth(family));
    Info("BM_EditorCheckTraced/1000000 / BM_EditorCheck/1000000",
         Ratio("BM_EditorCheckTraced/1000000", "BM_EditorCheck/1000000"));
    Info("BM_EditorCheckRoots/1000 / BM_EditorCheckRoots/1 (k x n growth over 10^5 components)",
         Ratio("BM_EditorCheckRoots/1000", "BM_EditorCheckRoots/1"));
    for (const RatioLine& line : HostileShapeRatios())
      Info(std::string(line.numerator) + " / " + line.denominator + " (" + line.target + ")",
           Ratio(line.numerator, line.denominator));
    for (const char* n : {"100000", "1000000"})
      Info(std::string("BM_ReadOnDemand/") + n + " / BM_ReadDom/" + n + " (the reader's JSON API)",
           Ratio(std::string("BM_ReadOnDemand/") + n, std::string("BM_ReadDom/") + n));
    for (const auto& [name, rate] : _bytes_per_second) std::printf("  %-84s %8.1f MB/s\n", name.c_str(), rate / 1e6);
  }

 private:
  using Figure = std::optional<double>;

  Figure Seconds(const std::string& name) const {
    auto it = _seconds.find(name);
    if (it == _seconds.end() || it->second <= 0) return std::nullopt;
    return it->second;
  }
  Figure Ratio(const std::string& a, const std::string& b) const { return Ratio(Seconds(a), Seconds(b)); }
  static Figure Ratio(Figure a, Figure b) {
    if (!a || !b || *b <= 0) return std::nullopt;
    return *a / *b;
  }
  static Figure Sum(Figure a, Figure b) {
    if (!a || !b) return std::nullopt;
    return *a + *b;
  }
  Figure Growth(const std::string& family) const { return Ratio(family + "/1000000", family + "/100000"); }
  static void Target(const std::string& what, Figure figure, double at_most) {
    if (!figure) return;
    std::printf("  %-84s %7.3f  at most %.2f: %s\n", what.c_str(), *figure, at_most,
                *figure <= at_most ? "met" : "NOT met");
  }
  static void Info(const std::string& what, Figure figure) {
    if (figure) std::printf("  %-84s %7.3f\n", what.c_str(), *figure);
  }

  std::map<std::string, double> _seconds;
  std::map<std::string, double> _bytes_per_second;
  std::set<std::string> _from_median;
};

/// Handles --peak-memory[=N] and --shape=…; returns -1 when neither is given.
int PeakMemoryMode(int argc, char** argv) {
  bool wanted = false;
  std::size_t n = 1000000;
  Shape shape = Shape::ReferenceTree;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--peak-memory") {
      wanted = true;
    } else if (arg.rfind("--peak-memory=", 0) == 0) {
      wanted = true;
      n = std::strtoull(argv[i] + std::strlen("--peak-memory="), nullptr, 10);
    } else if (arg == "--shape=reference") {
      shape = Shape::ReferenceTree;
    } else if (arg == "--shape=occurrence") {
      shape = Shape::OccurrenceTree;
    } else if (wanted) {
      std::fprintf(stderr, "lucompat_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!wanted) return -1;
  return RunPeakMemory(shape, n);
}

/// Handles --tool-peak=FILE and --read-peak=FILE; returns -1 when neither
/// is given.
int ToolPeakMode(int argc, char** argv) {
  constexpr std::string_view kTool = "--tool-peak=", kRead = "--read-peak=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.substr(0, kTool.size()) == kTool) return RunToolPeak(std::string(arg.substr(kTool.size())));
    if (arg.substr(0, kRead.size()) == kRead) return RunReadPeak(std::string(arg.substr(kRead.size())));
  }
  return -1;
}

}  // namespace
}  // namespace lucompat_bench

int main(int argc, char** argv) {
  const int peak = lucompat_bench::PeakMemoryMode(argc, argv);
  if (peak >= 0) return peak;
  const int tool_peak = lucompat_bench::ToolPeakMode(argc, argv);
  if (tool_peak >= 0) return tool_peak;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto options = benchmark::ConsoleReporter::OO_Tabular;
  if (isatty(STDOUT_FILENO)) options = benchmark::ConsoleReporter::OO_ColorTabular;
  lucompat_bench::RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
