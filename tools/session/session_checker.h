// Judges a document against the rules of the format, /objects entry by
// entry as the reader hands them over, the rest once the document is read.
// Internal to the loader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session_entry.h"

namespace lucompat::detail {

/// One rule a document breaks. `at_key`: the place is the member's key (an
/// unknown key), not its value.
struct Refusal {
  std::string pointer;
  std::string message;
  bool at_key = false;
};

/// What the checker refuses, thrown to ParseSessionFile: the first problems
/// found, in the order the rules are judged, and how many there were.
struct Refusals {
  std::vector<Refusal> kept;
  std::size_t total = 0;
};

class CheckerImpl;

class Checker {
 public:
  Checker();
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  /// Judges the document; /objects has been handed over entry by entry.
  /// Throws Refusals for every rule broken (the first LoadResult::kKeptErrors
  /// of them kept).
  SessionFile Run(json& root);
  /// One entry of /objects, as the reader hands it over; `id` is taken. Its
  /// refusals wait for Run, so that the parts before are judged first.
  void ObjectEntry(std::string& id, EntryRecord& entry);
  /// An entry of /objects that is not an object.
  void ObjectBody(const std::string& id, const json& body);
  /// Prepares the index for about `objects` objects.
  void Reserve(std::size_t objects);
  /// The entry of object `id` is about to be read.
  void Expect(std::string_view id) const;

 private:
  std::unique_ptr<CheckerImpl> _impl;
};

}  // namespace lucompat::detail
