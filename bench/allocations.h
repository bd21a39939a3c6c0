// A count of the allocations the program makes through operator new (its
// own, the engine's, the stand-in's), so that a benchmark can report how many
// one run made.
#pragma once

#include <cstdint>

namespace lucompat_bench {

/// operator new calls (of every form) since the program started.
std::uint64_t Allocations();

}  // namespace lucompat_bench
