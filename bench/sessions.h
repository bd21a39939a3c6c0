// Sessions the benchmarks run on, built in memory with the stand-in's builder.
// Every shape is clean (nothing unsaved, every minor version the best so far,
// nothing in a design workspace, core types throughout), so a check runs the
// whole verdict and answers "No_Err".
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "hostsim/builder.h"
#include "hostsim/session.h"

namespace lucompat_bench {

enum class Shape {
  /// An edited root reference whose tree has instances of references, a
  /// representation instance per reference and publications on every fourth
  /// reference that has children.
  ReferenceTree,
  /// An edited root occurrence whose child occurrences each stand for an
  /// instance and a reference; publications on every fourth reference.
  OccurrenceTree,
  /// Identifiers of references and instances, one in a hundred a document.
  Identifiers,
  /// An edited root reference at the top of a chain: every reference holds
  /// one instance of the next, n levels deep.
  Chain,
};

const char* ShapeName(Shape shape);

/// What a check of a built session must find.
struct Expected {
  /// Components an editor check collects (the root included), or components
  /// that the identifier entry hands to the verdict.
  std::size_t components = 0;
  /// Identificators the engine holds after the check.
  std::size_t identificators = 0;
  /// Objects of the session.
  std::size_t objects = 0;
};

/// Fills `builder` with a session of `shape` of about `n` components (at least
/// one), or of a chain of `n` levels (2n + 1 components). The editor (or the
/// identifier list) is set; the trace channel is off.
Expected Fill(hostsim::SessionBuilder& builder, Shape shape, std::size_t n);

/// Fills `builder` with `roots` edited roots, reference trees of about
/// total / roots components each.
Expected FillRoots(hostsim::SessionBuilder& builder, std::size_t roots, std::size_t total);

/// A built session with what a check of it must find.
struct BuiltSession {
  std::unique_ptr<hostsim::Session> session;
  Expected expected;
};

BuiltSession BuildSession(Shape shape, std::size_t n);

/// The session of `shape` and size `n`, built on first use, walked once
/// (outside any timing) and kept for the rest of the program, so that
/// benchmarks run in any order (interleaved) find it as the one before left it.
BuiltSession& CachedSession(Shape shape, std::size_t n);

}  // namespace lucompat_bench
