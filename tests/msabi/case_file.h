// A file of cases for runs of one engine build compared with another's: each
// case a name, the session as a property run describes it, and the outcome
// one build gave (OutcomeFields). The Linux build writes it; a build of
// another ABI reads the sessions back, runs them and compares field by field.
//
// The file is a stream of tokens: an integer, "-" for an absent value, or a
// string as its length, ":" and its bytes, so that any text goes through
// unchanged; one field list (CaseFields) serves writing and reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_spec.h"

namespace lucompat_msabi {

struct Case {
  std::string name;
  lucompat_property::SessionSpec spec;
  /// What a run gave, "field: value" a line.
  std::vector<std::string> outcome;
};

/// The cases as the file holds them.
std::string WriteCases(const std::vector<Case>& cases);

/// The cases of a file WriteCases wrote, or nullopt with `error` set.
std::optional<std::vector<Case>> ReadCases(std::string_view text, std::string& error);

}  // namespace lucompat_msabi
