// The stand-in's arena (hostsim/arena.h) with and without its huge-page
// advice: what filling fresh blocks costs (first touch: the system hands the
// memory over page by page, or huge page by huge page, which it may first
// have to assemble), and what a walk over the filled arena costs, as a check
// makes several over the session's objects.
//
//   BM_ArenaFill/advice:<0/1>/n:<n>   make n objects of a session object's size
//   BM_ArenaWalk/advice:<0/1>/n:<n>   read the first bytes of each, in order
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "hostsim/arena.h"

namespace lucompat_bench {
namespace {

// About the size of a session's object with its interfaces.
struct Record {
  std::array<std::uint64_t, 29> words{};
};

void BM_ArenaFill(benchmark::State& state) {
  const hostsim::ScopedHugePageAdvice advice(state.range(0) != 0);
  const auto n = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    hostsim::Arena<Record> arena;
    for (std::size_t i = 0; i < n; ++i) arena.emplace_back().words[0] = i;
    benchmark::DoNotOptimize(arena.back());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_ArenaWalk(benchmark::State& state) {
  const hostsim::ScopedHugePageAdvice advice(state.range(0) != 0);
  const auto n = static_cast<std::size_t>(state.range(1));
  hostsim::Arena<Record> arena;
  for (std::size_t i = 0; i < n; ++i) arena.emplace_back().words[0] = i;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const Record& r : arena) sum += r.words[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"advice", "n"});
  for (std::int64_t advice : {0, 1})
    for (std::int64_t n : {100000, 1000000}) b->Args({advice, n});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ArenaFill)->Apply(Sizes);
BENCHMARK(BM_ArenaWalk)->Apply(Sizes);

}  // namespace
}  // namespace lucompat_bench
