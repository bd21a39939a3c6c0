/*
 * Turns a wrong benchmark run into an abort with one line on standard error. The two Expect
 * functions return silently when the run is right and otherwise build a detail text and end in
 * Die, which does not return.
 */
#include "checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lucompat_bench {

void Die(std::string_view what, std::string_view detail) {
  // A string_view need not end in a null character, so each length is passed as the precision,
  // which printf takes as an int.
  std::fprintf(stderr, "lucompat_bench: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

void ExpectCleanVerdict(std::string_view what, HRESULT hr, const VEXUnicodeString& key, std::size_t identificators,
                        std::size_t expected_identificators) {
  if (hr != S_OK) Die(what, "the check returned " + std::to_string(hr) + " instead of S_OK");
  if (key != "No_Err") Die(what, std::string("the check wrote the key \"") + hostsim::Text(key) + "\", not \"No_Err\"");
  if (identificators != expected_identificators)
    Die(what, "the engine holds " + std::to_string(identificators) + " identificators instead of " +
                  std::to_string(expected_identificators));
}

void ExpectBalanced(std::string_view what, const hostsim::Session& session) {
  if (session.Balanced()) return;
  std::string detail = "references not balanced:";
  // Both loops share this count: 3 imbalances leave room for 17 below-zero entries, while a list
  // cut after 10 leaves it at 11 and room for 9.
  int shown = 0;
  for (const auto& imbalance : session.Imbalances()) {
    if (++shown > 10) {
      detail += " ...";
      break;
    }
    detail += " " + imbalance.name + " " + std::to_string(imbalance.difference);
  }
  for (const auto& below : session.ReleasesBelowZero()) {
    if (++shown > 20) break;
    detail += " " + below.name + " released below zero " + std::to_string(below.difference) + "x";
  }
  Die(what, detail);
}

}  // namespace lucompat_bench
