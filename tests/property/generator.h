// Random sessions for a seed, and the fixed sessions of the fault sweep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/values.h"
#include "session_spec.h"

namespace lucompat_property {

enum class Flavour {
  /// Acyclic, every link of the kind it should be, no faults but the few the
  /// model knows about: the model predicts the outcome.
  Modelled,
  /// Anything goes: cycles, links to objects of the wrong kind, random faults
  /// per object and host-wide, odd HRESULTs.
  Faulty,
};

/// The session of `seed` in `flavour`; the same seed always gives the same
/// session.
SessionSpec GenerateSession(std::uint64_t seed, Flavour flavour);

/// Upper bound of what an expansion of every edited root can reach: the
/// nodes of the structure unfolded along every link, each path cut where an
/// object repeats on it. Saturates at `cap`.
std::uint64_t UnfoldedSize(const SessionSpec& spec, std::uint64_t cap);

/// The largest number of fallible host calls a run of both entries and the
/// hand-off may make on `spec`.
std::uint64_t HostCallBound(const SessionSpec& spec);

struct NamedSession {
  std::string name;
  SessionSpec spec;
};

/// Fixed sessions swept with one failing call at every position: a reference
/// tree with a representation and publications, an occurrence tree, an
/// identifier list with documents, and a root that must be opened.
std::vector<NamedSession> SweepSessions();

/// How the sweep fails the call at each position: once or from then on, with
/// E_FAIL or with an odd result.
struct SweepMode {
  const char* name;
  bool persistent;
  HRESULT result;
};
inline constexpr SweepMode kSweepModes[] = {
    {"transient", false, E_FAIL},
    {"persistent", true, E_FAIL},
    {"odd", false, S_FALSE},
    {"odd-persistent", true, 2},
};

}  // namespace lucompat_property
