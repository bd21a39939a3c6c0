#include "property_cases.h"

#include "generator.h"
#include "runner.h"

namespace lucompat_msabi {

using lucompat_property::Flavour;
using lucompat_property::SessionSpec;

std::vector<std::pair<std::string, SessionSpec>> PropertySessions(std::uint64_t seeds) {
  std::vector<std::pair<std::string, SessionSpec>> sessions;
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    sessions.emplace_back("seed " + std::to_string(seed) + " with faults",
                          lucompat_property::GenerateSession(seed, Flavour::Faulty));
    sessions.emplace_back("seed " + std::to_string(seed) + " without faults",
                          lucompat_property::GenerateSession(seed, Flavour::Modelled));
  }
  // The sweep fails each fallible call of a fault-free run in turn, in each
  // of its modes, as the property tests' sweep does.
  for (const lucompat_property::NamedSession& named : lucompat_property::SweepSessions()) {
    const std::uint64_t bound = lucompat_property::HostCallBound(named.spec);
    const std::uint64_t calls = lucompat_property::Run(named.spec, bound).fallible_calls;
    sessions.emplace_back("sweep " + named.name, named.spec);
    for (std::uint64_t k = 1; k <= calls; ++k)
      for (const lucompat_property::SweepMode& mode : lucompat_property::kSweepModes) {
        SessionSpec spec = named.spec;
        spec.fail_call = k;
        spec.fail_call_persistent = mode.persistent;
        spec.fail_call_result = mode.result;
        sessions.emplace_back("sweep " + named.name + ", call " + std::to_string(k) + " " + mode.name, std::move(spec));
      }
  }
  // And each with the trace channel switched, as the property tests run them
  // again: the engine's work must not depend on the channel in this ABI
  // either.
  const std::size_t count = sessions.size();
  for (std::size_t i = 0; i < count; ++i) {
    SessionSpec switched = sessions[i].second;
    switched.host.trace = !switched.host.trace;
    sessions.emplace_back(sessions[i].first + ", trace switched", std::move(switched));
  }
  return sessions;
}

}  // namespace lucompat_msabi
