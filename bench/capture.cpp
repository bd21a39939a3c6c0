// The capture plug-in on the benchmarks' sessions: a whole capture of the
// editor entry's scope, its file written, against the engine's check of the
// same session (BM_EditorCheck, BM_EditorCheckOccurrence).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "LuCompatibilityCapture.h"
#include "checks.h"
#include "hostsim/session.h"
#include "hostsim/trace.h"
#include "sessions.h"

namespace lucompat_bench {
namespace {

// Times one capture per iteration on the cached session for this shape and size. The verdict and
// the reference balance are checked with the clock paused, so only the context's lifetime and the
// capture call are measured.
void CaptureOf(benchmark::State& state, const char* family, Shape shape) {
  BuiltSession& built = CachedSession(shape, static_cast<std::size_t>(state.range(0)));
  const std::string what = std::string(family) + "/" + std::to_string(state.range(0));
  // The process id keeps two benchmark processes running at once from writing to the same file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lucompat_bench_capture_" + std::to_string(getpid()) + ".json");
  built.session->settings().trace = false;
  hostsim::TraceSink* previous = hostsim::SetTraceSink(nullptr);
  built.session->Install();
  for (auto _ : state) {
    // A new context per iteration, so no state carries over from one capture to the next. It
    // outlives the paused section, so its destruction is timed and the balance is checked while it
    // still exists.
    hostsim::BatchContext context;
    const HRESULT hr = LuCompatibilityCaptureSession(path.string().c_str(), nullptr, 0, &context);
    state.PauseTiming();
    if (hr != S_OK) Die(what, "the capture failed");
    ExpectBalanced(what, *built.session);
    state.ResumeTiming();
  }
  // The session stays in the cache for later benchmarks, so it must not remain installed.
  built.session->Uninstall();
  hostsim::SetTraceSink(previous);
  std::error_code error;
  // The size has to be read before the file is removed below.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path, error));
  std::filesystem::remove(path, error);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(built.expected.components));
  state.SetComplexityN(static_cast<std::int64_t>(built.expected.components));
  state.counters["components"] = static_cast<double>(built.expected.components);
}

void BM_Capture(benchmark::State& state) { CaptureOf(state, "BM_Capture", Shape::ReferenceTree); }
void BM_CaptureOccurrence(benchmark::State& state) {
  CaptureOf(state, "BM_CaptureOccurrence", Shape::OccurrenceTree);
}

void CaptureSizes(benchmark::internal::Benchmark* b) {
  // Gives sizes 1000, 10000 and 100000; the growth fit uses the component count set through
  // SetComplexityN, not these arguments.
  b->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Capture)->Apply(CaptureSizes);
BENCHMARK(BM_CaptureOccurrence)->Apply(CaptureSizes);

}  // namespace
}  // namespace lucompat_bench
