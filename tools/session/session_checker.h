// Judges a document against the rules of the format, /objects entry by
// entry as the reader hands them over, the rest once the document is read.
// Internal to the loader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "session_entry.h"

namespace lucompat::detail {

/// What the checker refuses, thrown to ParseSessionFile.
struct Refusal {
  std::string pointer;
  std::string message;
};

class CheckerImpl;

class Checker {
 public:
  Checker();
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  /// Judges the document; /objects has been handed over entry by entry.
  /// Throws Refusal for the first rule broken.
  SessionFile Run(json& root);
  /// One entry of /objects, as the reader hands it over; `id` is taken. The
  /// first refusal waits for Run, so that the parts before are judged first.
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
