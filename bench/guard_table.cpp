// The cycle guard's table of first nodes (scope/FirstNodes.h) against
// abseil's flat_hash_map doing the same work: the searches and insertions of
// a breadth-first expansion over objects laid out one after the other in
// memory, as a host's session is.
//
//   BM_GuardTable<Table>/<shape>/<n>   shape 0: a tree (one element in seven
//                                      has children), 1: a chain
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scope/FirstNodes.h"

namespace lucompat_bench {
namespace {

class AbseilFirstNodes {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t Find(const void* identity) const {
    auto it = _map.find(identity);
    return it == _map.end() ? kNone : it->second;
  }
  // Records the next node, numbered in order, as the guard's table does.
  void Add(const void* identity) { _map.try_emplace(identity, _nodes++); }
  bool Reserve(std::size_t more) {
    _map.reserve(_map.size() + more);
    return true;
  }
  void Prefetch(const void* identity) const { _map.prefetch(identity); }

 private:
  absl::flat_hash_map<const void*, std::uint32_t> _map;
  std::uint32_t _nodes = 0;
};

// Objects of the size of a host's component, one after the other.
const std::vector<std::array<char, 240>>& Objects(std::size_t n) {
  static std::vector<std::array<char, 240>> objects;
  if (objects.size() < n) objects.resize(n);
  return objects;
}

template <class Table>
void BM_GuardTable(benchmark::State& state) {
  const bool chain = state.range(0) == 1;
  const auto n = static_cast<std::size_t>(state.range(1));
  const auto& objects = Objects(n);
  std::uint64_t found = 0;
  for (auto _ : state) {
    Table table;
    if (chain) {
      // Every element has children: its parent is recorded, then it is
      // searched, one level at a time.
      for (std::size_t i = 1; i < n; ++i) {
        if (!table.Reserve(1)) return state.SkipWithError("no room for the table");
        table.Add(&objects[i - 1]);
        found += table.Find(&objects[i]) != Table::kNone;
      }
    } else {
      // Levels growing sevenfold; the elements of a level with children are
      // recorded as the level below is added, and every element is searched.
      std::size_t begin = 0;
      std::size_t size = 1;
      constexpr auto kAhead = static_cast<std::size_t>(lucompat::kPrefetchDistance);  // as the guard does
      while (begin < n) {
        const std::size_t end = std::min(n, begin + size);
        if (!table.Reserve((end - begin) / 7 + 1)) return state.SkipWithError("no room for the table");
        for (std::size_t i = begin; i < end; ++i) {
          if (i + kAhead < end) table.Prefetch(&objects[i + kAhead]);
          if (i % 7 == 0) table.Add(&objects[i]);
          found += table.Find(&objects[i]) != Table::kNone;
        }
        begin = end;
        size *= 7;
      }
    }
    benchmark::DoNotOptimize(table);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void Shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"chain", "n"});
  for (std::int64_t shape : {0, 1})
    for (std::int64_t n : {100000, 1000000}) b->Args({shape, n});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GuardTable<lucompat_scope::FirstNodes>)->Apply(Shapes);
BENCHMARK(BM_GuardTable<AbseilFirstNodes>)->Apply(Shapes);

}  // namespace
}  // namespace lucompat_bench
