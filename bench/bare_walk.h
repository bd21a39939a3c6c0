// The floor of the editor check: the host calls a clean check of the current
// editor makes, made in the same order with none of the engine's logic, no
// trace and no lists of the host's beyond those the calls take.
//
// BareWalk is the root expansion's part: a breadth-first walk over the edited
// roots through the host's interfaces (queries, ListChildren,
// GetReferenceInstanceOf and the like, publications, Release), collecting the
// components the engine collects, with the handles the expansion holds (a
// handle per reference of a level and its copy for the publications, a handle
// per reference behind a child occurrence). BareCheck adds the verdict's calls
// on what the walk collected. Every reference either obtains it gives back.
//
// What the engine uses that does not depend on its logic, the floor uses
// too: it keeps what it collects in the host's lists, made with 0 as the
// engine makes its own, so that they grow, keep their room from one check to
// the next and go to the allocator as the engine's do; and its walks over
// long lists load the object as many places ahead as the engine's walks do
// (engine/Prefetch.h, engine/ListRelease.h).
#pragma once

#include <cstddef>

namespace lucompat_bench {

/// Walks the current editor's roots; returns the number of components
/// collected (roots included), or 0 when there is no editor.
std::size_t BareWalk();

/// The host calls of a whole clean editor check: the walk, then for every
/// component its identificator; for every component that has one, its
/// component id and status, then its identificator, type, kind tests and the
/// best-so-far question; one workspace question over every identificator
/// (in the mode the engine asks first: 0 once a root was navigated as an
/// occurrence, 1 otherwise); the core-type test of each identificator; then
/// everything is released. Returns the number of identificators obtained.
std::size_t BareCheck();

}  // namespace lucompat_bench
