// Synthetic sessions: a product structure of chosen shape and size with
// faults sprinkled at chosen rates, for trying the tool and for benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lucompat {

struct GenerateOptions {
  /// Navigate the structure as an occurrence tree instead of a reference tree.
  bool occurrence = false;
  /// Instances under each reference.
  int fanout = 3;
  /// Reference levels below the root.
  int depth = 3;
  /// Stops growing once the file holds about this many objects; the depth
  /// then no longer limits it.
  std::optional<std::uint64_t> objects;
  /// Chance that an instance reuses a reference of its level made before.
  double share = 0;
  /// Chances that a reference is unsaved (status "modified"), not the best
  /// so far, or in the design workspace "WS1".
  double unsaved = 0;
  double not_bsf = 0;
  double workspace = 0;
  /// Chance that a reference carries a "VEXPart" representation.
  double reps = 0;
  std::uint64_t seed = 1;
};

/// The session file's text; the same options give the same bytes.
std::string GenerateSession(const GenerateOptions& options);

}  // namespace lucompat
