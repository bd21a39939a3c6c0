#include "hostile_shapes.h"

#ifdef LUCOMPAT_BENCH_HAVE_REPORT

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "check_run.h"
#include "checks.h"
#include "dot_writer.h"
#include "expansion_count.h"
#include "explain.h"
#include "generate.h"
#include "html_writer.h"
#include "json_writer.h"
#include "session_build.h"
#include "suite.h"
#include "summary_writer.h"
#include "session_file.h"

namespace lucompat_bench {
namespace {

enum class Hostile { ParentlessTypes, TypeChain, FailEntries, LeafTypeObjects, MisspeltTypeObjects, WideReference };

// "T0": "PLMCoreReference", "T1": "T0", … up to T<n-1>.
std::string Chain(std::size_t n) {
  std::string out = R"("types": {"T0": "PLMCoreReference")";
  for (std::size_t i = 1; i < n; ++i) out += ", \"T" + std::to_string(i) + "\": \"T" + std::to_string(i - 1) + "\"";
  return out + "}";
}

std::string HostileFile(Hostile shape, std::size_t n) {
  std::string out = R"({"format": "lucompat-session/1", )";
  const std::string leaf = "\"T" + std::to_string(n - 1) + "\"";
  switch (shape) {
    case Hostile::ParentlessTypes:
      out += R"("types": {)";
      for (std::size_t i = 0; i < n; ++i) out += (i ? ", \"T" : "\"T") + std::to_string(i) + "\": null";
      out += R"(}, "objects": {"R": {"kind": "reference"}}, "editor": {"roots": ["R"]})";
      break;
    case Hostile::TypeChain:
      out += Chain(n) + R"(, "objects": {"R": {"kind": "reference", "type": )" + leaf +
             R"(}}, "editor": {"roots": ["R"]})";
      break;
    case Hostile::FailEntries:
      out += R"("objects": {"R": {"kind": "reference", "fail": [)";
      for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? ", \"Next@" : "\"Next@") + std::to_string(i) + "\"";
      out += R"(]}}, "editor": {"roots": ["R"]})";
      break;
    case Hostile::LeafTypeObjects: {
      // A chain of n / 2 types and n / 2 objects of its leaf type, all handed
      // to the identifier-list entry.
      const std::size_t half = n / 2;
      out += Chain(half) + R"(, "entry": "ids", "objects": {)";
      std::string ids;
      for (std::size_t i = 0; i < half; ++i) {
        const std::string id = "\"O" + std::to_string(i) + "\"";
        out += (i ? ", " : "") + id + R"(: {"kind": "reference", "type": "T)" + std::to_string(half - 1) + "\"}";
        ids += (i ? ", " : "") + id;
      }
      out += R"(}, "ids": [)" + ids + "]";
      break;
    }
    case Hostile::MisspeltTypeObjects: {
      // A chain of n / 2 types and n / 2 objects of a type declared nowhere,
      // each named by the undeclared-type warning with its suggestion.
      const std::size_t half = n / 2;
      out += Chain(half) + R"(, "objects": {)";
      for (std::size_t i = 0; i < half; ++i)
        out += (i ? ", \"O" : "\"O") + std::to_string(i) + R"(": {"kind": "reference", "type": "PLMCoreRefrence"})";
      out += R"(}, "editor": {"roots": ["O0"]})";
      break;
    }
    case Hostile::WideReference: {
      // One reference holding n instances, each of a reference of its own.
      out += R"("objects": {"R": {"kind": "reference", "children": [)";
      for (std::size_t i = 0; i < n; ++i) out += (i ? ", \"I" : "\"I") + std::to_string(i) + "\"";
      out += "]}";
      for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        out += ", \"I" + k + R"(": {"kind": "instance", "of": "A)" + k + "\"}, \"A" + k + R"(": {"kind": "reference"})";
      }
      out += R"(}, "editor": {"roots": ["R"]})";
      break;
    }
  }
  return out + "}";
}

const std::string& CachedFile(Hostile shape, std::size_t n) {
  static std::map<std::pair<Hostile, std::size_t>, std::string> files;
  auto it = files.find({shape, n});
  if (it == files.end()) it = files.emplace(std::make_pair(shape, n), HostileFile(shape, n)).first;
  return it->second;
}

// Each run loads the file, builds it, counts what its check would collect
// and walk, names its undeclared types, draws its graph and runs the file's
// entry on it with its explanation, as `lucompat check --dot` does; the
// verdict and the balance are checked outside the timing.
void TimeHostile(benchmark::State& state, Hostile shape, const char* family) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& bytes = CachedFile(shape, n);
  const std::string what = std::string(family) + "/" + std::to_string(n);
  for (auto _ : state) {
    lucompat::LoadError error;
    lucompat::SessionFile model;
    std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(bytes, error, &model);
    if (!session) Die(what, "refused: " + error.Describe("hostile"));
    benchmark::DoNotOptimize(lucompat::CountCost(*session, model.entry));
    benchmark::DoNotOptimize(lucompat::UndeclaredTypes(*session).size());
    std::string dot = lucompat::ScopeDot(*session, model.entry);
    lucompat::CheckOptions options;
    options.entry = model.entry;
    options.keep_trace = false;
    options.explain = true;
    lucompat::Report report = lucompat::RunCheck(*session, options);
    state.PauseTiming();
    if (!report.balanced) Die(what, "references are not balanced");
    if (lucompat::ExitStatus(report) > 1) Die(what, "the check reached no verdict");
    benchmark::DoNotOptimize(dot.data());
    session.reset();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_HostileParentlessTypes(benchmark::State& state) {
  TimeHostile(state, Hostile::ParentlessTypes, "BM_HostileParentlessTypes");
}
void BM_HostileTypeChain(benchmark::State& state) { TimeHostile(state, Hostile::TypeChain, "BM_HostileTypeChain"); }
void BM_HostileFailEntries(benchmark::State& state) {
  TimeHostile(state, Hostile::FailEntries, "BM_HostileFailEntries");
}
void BM_HostileLeafTypeObjects(benchmark::State& state) {
  TimeHostile(state, Hostile::LeafTypeObjects, "BM_HostileLeafTypeObjects");
}

void BM_HostileMisspeltTypeObjects(benchmark::State& state) {
  TimeHostile(state, Hostile::MisspeltTypeObjects, "BM_HostileMisspeltTypeObjects");
}

// A child naming an id of n bytes that no object has, among 20 objects
// whose ids differ from it in their last bytes only: what "did you mean"
// compares. Each run reads the file and refuses it with its one line.
std::string LongIdsFile(std::size_t n) {
  const std::string stem(n - 3, 'x');
  std::string out = R"({"format": "lucompat-session/1", "objects": {)";
  for (int i = 0; i < 20; ++i) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03d", i);
    out += "\"" + stem + tail + R"(": {"kind": "reference"}, )";
  }
  return out + R"("R": {"kind": "reference", "children": [")" + stem + R"(zzz"]}}, "editor": {"roots": ["R"]}})";
}

void BM_HostileLongIds(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it == files.end()) it = files.emplace(n, LongIdsFile(n)).first;
  const std::string& bytes = it->second;
  const std::string what = "BM_HostileLongIds/" + std::to_string(n);
  for (auto _ : state) {
    lucompat::LoadError error;
    std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(bytes, error);
    state.PauseTiming();
    if (session) Die(what, "a file naming no object was taken");
    if (error.Describe("long").find("names no object") == std::string::npos)
      Die(what, "refused for another reason: " + error.Describe("long"));
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

void BM_HostileWideReference(benchmark::State& state) {
  TimeHostile(state, Hostile::WideReference, "BM_HostileWideReference");
}

// A stream that counts what it is given and keeps none of it.
class CountingStream : public std::ostream {
 public:
  CountingStream() : std::ostream(&_buffer) {}
  std::size_t bytes() const { return _buffer.bytes; }

 private:
  struct Buffer : std::streambuf {
    std::size_t bytes = 0;
    std::streamsize xsputn(const char*, std::streamsize n) override {
      bytes += static_cast<std::size_t>(n);
      return n;
    }
    int_type overflow(int_type c) override {
      ++bytes;
      return traits_type::not_eof(c);
    }
  };
  Buffer _buffer;
};

// A chain of n references, each unsaved and the only child of the one
// before: every one of them a culprit, the deepest n levels down. Each run
// checks it with its explanation and previews and writes the JSON report,
// the --why summary, the page and a JUnit report of it, as `lucompat check`
// does; the reports' bytes are counters.
void BM_HostileChainReport(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  static std::map<std::size_t, std::string> files;
  auto it = files.find(n);
  if (it == files.end()) {
    lucompat::GenerateOptions chain;
    chain.fanout = 1;
    chain.depth = static_cast<int>(n);
    chain.unsaved = 1;
    it = files.emplace(n, lucompat::GenerateSession(chain)).first;
  }
  const std::string what = "BM_HostileChainReport/" + std::to_string(n);
  std::size_t json = 0, why = 0, page = 0, junit = 0;
  for (auto _ : state) {
    lucompat::LoadError error;
    lucompat::SessionFile model;
    std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(it->second, error, &model);
    if (!session) Die(what, "refused: " + error.Describe("chain"));
    lucompat::CheckOptions options;
    options.entry = model.entry;
    options.keep_trace = true;
    options.explain = true;
    options.scope = true;
    lucompat::CheckLists lists;
    lucompat::Report report = lucompat::RunCheck(*session, options, &lists);
    lucompat::AddPreviews(*session, lists, report);
    CountingStream json_out, why_out, page_out, junit_out;
    lucompat::WriteJson(json_out, report);
    lucompat::SummaryOptions summary;
    summary.why = true;
    lucompat::WriteSummary(why_out, report, summary);
    lucompat::WriteHtml(page_out, report, std::nullopt);
    lucompat::WriteJUnit(junit_out, {lucompat::Judge("chain.json", report, std::nullopt)}, 0);
    state.PauseTiming();
    if (lucompat::ExitStatus(report) != 1) Die(what, "the chain was not refused for its unsaved references");
    json = json_out.bytes();
    why = why_out.bytes();
    page = page_out.bytes();
    junit = junit_out.bytes();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(it->second.size());
  state.counters["json_bytes"] = static_cast<double>(json);
  state.counters["why_bytes"] = static_cast<double>(why);
  state.counters["page_bytes"] = static_cast<double>(page);
  state.counters["junit_bytes"] = static_cast<double>(junit);
}

void HostileSizes(benchmark::internal::Benchmark* b) { b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_HostileParentlessTypes)->Apply(HostileSizes);
BENCHMARK(BM_HostileTypeChain)->Apply(HostileSizes);
BENCHMARK(BM_HostileFailEntries)->Apply(HostileSizes);
BENCHMARK(BM_HostileLeafTypeObjects)->Apply(HostileSizes);
BENCHMARK(BM_HostileMisspeltTypeObjects)->Apply(HostileSizes);
BENCHMARK(BM_HostileLongIds)->Apply(HostileSizes);
BENCHMARK(BM_HostileWideReference)->Arg(25600)->Arg(256000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileChainReport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lucompat_bench

#endif  // LUCOMPAT_BENCH_HAVE_REPORT

namespace lucompat_bench {

std::vector<RatioLine> HostileShapeRatios() {
  constexpr const char* kLinear = "about 10: linear; near 100 is quadratic";
  return {
      {"BM_HostileParentlessTypes/100000", "BM_HostileParentlessTypes/10000", kLinear},
      {"BM_HostileTypeChain/100000", "BM_HostileTypeChain/10000", kLinear},
      {"BM_HostileFailEntries/100000", "BM_HostileFailEntries/10000", kLinear},
      {"BM_HostileLeafTypeObjects/100000", "BM_HostileLeafTypeObjects/10000", kLinear},
      {"BM_HostileMisspeltTypeObjects/100000", "BM_HostileMisspeltTypeObjects/10000", kLinear},
      {"BM_HostileLongIds/100000", "BM_HostileLongIds/10000", kLinear},
      {"BM_HostileWideReference/256000", "BM_HostileWideReference/25600", kLinear},
      {"BM_HostileChainReport/20000", "BM_HostileChainReport/2000", kLinear},
  };
}

}  // namespace lucompat_bench
