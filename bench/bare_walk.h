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

}  // namespace lucompat_bench
