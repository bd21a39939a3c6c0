// Checks a benchmark makes outside its timing. A benchmark that measured a
// wrong run is worthless, so each failure prints what went wrong and aborts.
#pragma once

#include <cstddef>
#include <string_view>

#include "VEXHost.h"
#include "hostsim/session.h"

namespace lucompat_bench {

/// Aborts with `what` and `detail` on standard error.
[[noreturn]] void Die(std::string_view what, std::string_view detail);

/// The check answered S_OK and "No_Err", and the engine holds `identificators`
/// identificators.
void ExpectCleanVerdict(std::string_view what, HRESULT hr, const VEXUnicodeString& key, std::size_t identificators,
                        std::size_t expected_identificators);

/// Every reference the session handed out has come back.
void ExpectBalanced(std::string_view what, const hostsim::Session& session);

}  // namespace lucompat_bench
