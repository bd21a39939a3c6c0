// The property runs' sessions that a build of another ABI repeats: the random
// sessions of seeds 1 to `seeds` in both flavours (those with faults as many
// as the property tests' default run) and every run of the fault sweep, each
// also with the trace channel switched, as the property tests run them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "session_spec.h"

namespace lucompat_msabi {

inline constexpr std::uint64_t kDefaultSeeds = 1000;

std::vector<std::pair<std::string, lucompat_property::SessionSpec>> PropertySessions(std::uint64_t seeds);

}  // namespace lucompat_msabi
