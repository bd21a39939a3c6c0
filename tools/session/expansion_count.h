// How many components a check entry collects from a session, known from the
// session's objects alone before anything runs.
#pragma once

#include <cstdint>

#include "hostsim/session.h"

namespace lucompat {

/// The number of components `entry` appends to the engine's component list
/// for `session`, counting a shared sub-assembly once for every path that
/// reaches it, as the engine expands it: each root and its tree level by
/// level (a reference tree through instances, an occurrence tree through
/// child occurrences), with the publications, representation instances and
/// representation references met on the way; a tree that repeats an
/// ancestor is counted up to the level where the engine's guard stops it
/// (for an occurrence tree, the deepest level where it can stop), plus what
/// opening the root then loads. The number is what a run without
/// faults collects; for a session with faults it is an upper bound (a
/// root that faults may make fail is counted with its opening as well).
/// Saturates at UINT64_MAX.
std::uint64_t CountComponents(const hostsim::Session& session, hostsim::Entry entry);

/// What a check entry will do for `session`: the components it collects
/// (CountComponents) and its work, the components its passes walk. The
/// editor entry walks its whole component list once per root that is not
/// null, so its work is the sum, over those roots, of the components
/// collected up to and including that root's: quadratic in the roots. The
/// identifier-list entry walks its ids once. Both saturate at UINT64_MAX.
struct CheckCost {
  std::uint64_t components = 0;
  std::uint64_t work = 0;
};
CheckCost CountCost(const hostsim::Session& session, hostsim::Entry entry);

}  // namespace lucompat
