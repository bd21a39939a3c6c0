// The stand-in's hash tables: abseil's where the build has it (every Linux
// build); the standard library's in a Windows build, which has no abseil of
// its own. Only the speed differs.
#pragma once

#include <cstddef>
#include <functional>

#if defined(VEXHOST_ABSL)
#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#else
#include <unordered_map>
#endif

namespace hostsim_internal {

#if defined(VEXHOST_ABSL)
template <class Key, class Value, class Hash = absl::Hash<Key>>
using HashMap = absl::flat_hash_map<Key, Value, Hash>;

/// A hash of the two values together.
template <class A, class B>
std::size_t HashOf(const A& a, const B& b) {
  return absl::HashOf(a, b);
}
#else
template <class Key, class Value, class Hash = std::hash<Key>>
using HashMap = std::unordered_map<Key, Value, Hash>;

/// A hash of the two values together.
template <class A, class B>
std::size_t HashOf(const A& a, const B& b) {
  const std::size_t h = std::hash<A>{}(a);
  return h ^ (std::hash<B>{}(b) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
}
#endif

}  // namespace hostsim_internal
