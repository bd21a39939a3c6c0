// lucompat_bench: the engine's checks over sessions of 1,000 to 1,000,000
// components, against a bare walk of the same sessions.
//
//   lucompat_bench [benchmark flags]            every family, then the ratios
//   lucompat_bench --benchmark_filter=BM_BareWalk
//   lucompat_bench --peak-memory[=N] [--shape=reference|occurrence]
//
// Sessions are built once per size, outside the timing. Each iteration
// constructs an engine, runs the check and destroys the engine; the answer and
// the reference balance are checked after every iteration, outside the timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LuCompatibilityIntCmdEngine.h"
#include "bare_walk.h"
#include "checks.h"
#include "engine_inspect.h"
#include "hostile_shapes.h"
#include "hostsim/trace.h"
#include "peak_memory.h"
#include "sessions.h"

#ifdef LUCOMPAT_BENCH_HAVE_LOADER
#include "generate.h"
#include "session_file.h"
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

/// Items, complexity and counters of a run; `calls` is the number of fallible
/// host calls one iteration made.
void Report(benchmark::State& state, const Expected& expected, std::uint64_t calls) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected.components));
  state.SetComplexityN(static_cast<std::int64_t>(expected.components));
  state.counters["components"] = static_cast<double>(expected.components);
  state.counters["calls/component"] = static_cast<double>(calls) / static_cast<double>(expected.components);
}

std::string RunName(const char* family, const benchmark::State& state) {
  return std::string(family) + "/" + std::to_string(state.range(0));
}

// Times whole checks on `built`, each `check(engine, key)` on a new engine,
// and checks the verdict and the reference balance of every run outside the
// timing.
template <class Check>
void TimeChecks(benchmark::State& state, BuiltSession& built, const std::string& what, Check check) {
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const std::uint64_t calls_before = built.session->fallible_calls();
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key;
    const HRESULT hr = check(*engine, key);
    state.PauseTiming();
    calls = built.session->fallible_calls() - calls_before;
    ExpectCleanVerdict(what, hr, key, IdentificatorCount(*engine), built.expected.identificators);
    state.ResumeTiming();
    engine.reset();
    state.PauseTiming();
    ExpectBalanced(what, *built.session);
    state.ResumeTiming();
  }
  Report(state, built.expected, calls);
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
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const std::uint64_t calls_before = built.session->fallible_calls();
    const std::size_t counted = run();
    state.PauseTiming();
    calls = built.session->fallible_calls() - calls_before;
    if (counted != wanted)
      Die(name, "counted " + std::to_string(counted) + " " + what + " instead of " + std::to_string(wanted));
    ExpectBalanced(name, *built.session);
    state.ResumeTiming();
  }
  Report(state, built.expected, calls);
}

void BareWalkOf(benchmark::State& state, const char* family, Shape shape) {
  TimeBare(state, family, shape, BareWalk, "components", &Expected::components);
}

void BM_BareWalk(benchmark::State& state) { BareWalkOf(state, "BM_BareWalk", Shape::ReferenceTree); }

// The host calls of a clean check with no engine: the floor the contract sets.
void BM_BareCheck(benchmark::State& state) {
  TimeBare(state, "BM_BareCheck", Shape::ReferenceTree, BareCheck, "identificators", &Expected::identificators);
}

void BM_BareWalkOccurrence(benchmark::State& state) {
  BareWalkOf(state, "BM_BareWalkOccurrence", Shape::OccurrenceTree);
}

void BM_IdsCheck(benchmark::State& state) {
  BuiltSession& built = CachedSession(Shape::Identifiers, static_cast<std::size_t>(state.range(0)));
  Installed installed(*built.session, false);
  VEXListValVEXPLMID ids = built.session->MakeIdList();
  TimeChecks(state, built, RunName("BM_IdsCheck", state),
             [&ids](LuCompatibilityIntCmdEngine& engine, VEXUnicodeString& key) {
               return engine.CheckObjectsInUX(ids, key, 0);
             });
}

#ifdef LUCOMPAT_BENCH_HAVE_LOADER
/// A session file of about `n` objects as `lucompat generate` writes it: a
/// reference tree of fan-out 8 with a representation on one reference in ten.
const std::string& GeneratedFile(std::size_t n) {
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it == files.end()) {
    lucompat::GenerateOptions options;
    options.fanout = 8;
    options.depth = 64;
    options.objects = n;
    options.reps = 0.1;
    it = files.emplace(n, lucompat::GenerateSession(options)).first;
  }
  return it->second;
}

void BM_LoadSession(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& bytes = GeneratedFile(n);
  const std::string what = RunName("BM_LoadSession", state);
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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(objects));
  state.SetComplexityN(static_cast<std::int64_t>(objects));
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity()->Unit(benchmark::kMillisecond);
}

// The reference-tree families stand together so that they share the cached
// sessions; each shape is built once.
BENCHMARK(BM_EditorCheck)->Apply(Sizes);
BENCHMARK(BM_BareWalk)->Apply(Sizes);
BENCHMARK(BM_BareCheck)->Apply(Sizes);
BENCHMARK(BM_EditorCheckTraced)->Apply(Sizes);
BENCHMARK(BM_EditorCheckOccurrence)->Apply(Sizes);
BENCHMARK(BM_BareWalkOccurrence)->Apply(Sizes);
BENCHMARK(BM_IdsCheck)->Apply(Sizes);
BENCHMARK(BM_EditorCheckRoots)->RangeMultiplier(10)->Range(1, 1000)->Unit(benchmark::kMillisecond);
#ifdef LUCOMPAT_BENCH_HAVE_LOADER
BENCHMARK(BM_LoadSession)->Apply(Sizes);
#endif

/// The console reporter, keeping the time per run of every benchmark for the
/// ratios printed at the end.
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
      _seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) _bytes_per_second[name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nRatios (time per run; target in brackets):\n");
    Ratio("BM_EditorCheck/1000000", "BM_BareWalk/1000000", "at most 3");
    Ratio("BM_EditorCheck/1000000", "BM_BareCheck/1000000", "for information: what the engine adds");
    Ratio("BM_BareCheck/1000000", "BM_BareWalk/1000000", "for information: the contract's calls alone");
    Ratio("BM_EditorCheck/1000000", "BM_EditorCheck/100000", "at most 12");
    Ratio("BM_EditorCheckOccurrence/1000000", "BM_EditorCheckOccurrence/100000", "at most 12");
    Ratio("BM_EditorCheckOccurrence/1000000", "BM_BareWalkOccurrence/1000000", "for information");
    Ratio("BM_EditorCheckTraced/1000000", "BM_EditorCheck/1000000", "for information");
    Ratio("BM_IdsCheck/1000000", "BM_IdsCheck/100000", "for information");
    for (const RatioLine& line : HostileShapeRatios()) Ratio(line.numerator, line.denominator, line.target);
    for (const auto& [name, rate] : _bytes_per_second)
      std::printf("  %-36s %8.1f MB/s of session file [at least 20]\n", name.c_str(), rate / 1e6);
  }

 private:
  void Ratio(const std::string& a, const std::string& b, const char* target) const {
    auto x = _seconds.find(a);
    auto y = _seconds.find(b);
    if (x == _seconds.end() || y == _seconds.end() || y->second <= 0) return;
    std::printf("  %-34s / %-34s %7.2f [%s]\n", a.c_str(), b.c_str(), x->second / y->second, target);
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

}  // namespace
}  // namespace lucompat_bench

int main(int argc, char** argv) {
  const int peak = lucompat_bench::PeakMemoryMode(argc, argv);
  if (peak >= 0) return peak;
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
