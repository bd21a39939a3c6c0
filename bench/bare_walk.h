// The baseline of the editor check: a plain breadth-first walk over the edited
// roots of the current editor through the host's interfaces (queries,
// ListChildren, GetReferenceInstanceOf and the like, publications, Release),
// collecting the components the engine would collect, with no engine, no
// verdict and no trace. Every reference it obtains it gives back.
#pragma once

#include <cstddef>

namespace lucompat_bench {

/// Walks the current editor's roots; returns the number of components
/// collected (roots included), or 0 when there is no editor.
std::size_t BareWalk();

/// The host calls of a whole editor check, made straight after BareWalk's
/// walk with none of the engine's logic: for every component its
/// identificator, its component id and status, its type and kind tests and
/// the best-so-far question, then one workspace question over every
/// identificator and the core-type test of each. Every call the contract has
/// a clean check make is made once, so that the check over this shows what
/// the engine itself adds. Returns the number of identificators it obtained.
std::size_t BareCheck();

}  // namespace lucompat_bench
