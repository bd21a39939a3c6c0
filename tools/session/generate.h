// Synthetic sessions: a product structure of chosen shape and size with
// faults sprinkled at chosen rates, for trying the tool and for benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace lucompat {

struct GenerateOptions {
  /// Navigate the structure as an occurrence tree instead of a reference tree.
  bool occurrence = false;
  /// Instances under each reference.
  int fanout = 3;
  /// Reference levels below the root.
  int depth = 3;
  /// Stops growing once the file holds about this many objects (never more);
  /// the depth then no longer limits it.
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

/// How many objects the file of `options` holds, without making it; stops
/// counting once the number exceeds `enough` and then returns more than
/// `enough` (not the whole number). Memory: none for a reference tree; for
/// an occurrence tree, a few bytes per reference and instance.
std::uint64_t CountGenerated(const GenerateOptions& options, std::uint64_t enough = UINT64_MAX);

/// Writes the session file to `out` as it is made: a reference tree in
/// constant memory, an occurrence tree keeping a few bytes per reference and
/// instance and the occurrences of one level. The same options give the same
/// bytes.
void WriteGeneratedSession(std::ostream& out, const GenerateOptions& options);

/// The session file's text.
std::string GenerateSession(const GenerateOptions& options);

}  // namespace lucompat
