// Counts that stop at the largest 64-bit value instead of wrapping round:
// the sizes of generated trees and of expansions grow exponentially.
#pragma once

#include <cstdint>
#include <limits>

namespace lucompat::saturating {

inline constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
constexpr std::uint64_t Times(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kMax / a ? kMax : a * b; }

}  // namespace lucompat::saturating
