// The rules of the format, judged as the reader hands a document over:
// /objects entry by entry, the rest once the document is read. What they
// accept goes to an ObjectSink as it is judged: the stand-in session's
// builder (session_sinks.h), or the model. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

/// What the checker refuses, thrown to the reader: the first problems
/// found, in the order the rules are judged, and how many there were.
struct Refusals {
  std::vector<Refusal> kept;
  std::size_t total = 0;
};

/// An entry of /objects the rules accept, but for its links, which come once
/// every object is in. Its views last until the document is judged.
struct CheckedObject {
  hostsim::Kind kind = hostsim::Kind::Other;
  /// The PLM type; nullopt: the object has no adapter identificator.
  std::optional<std::string_view> type;
  /// The to-do status; none: GetTodoStatus writes nothing.
  OptionalInt status = 0;
  bool bsf = true;
  std::optional<std::string_view> workspace;
  std::string_view extension;
  std::vector<hostsim::OpKey> fail;
  std::vector<Injection> results;
  /// Queries (QueryInterface:<interface>) that succeed with a null pointer.
  std::vector<hostsim::OpKey> null_queries;
};

/// The fields of an object that name others, in the order their links are
/// judged: hostsim::LinkField's, then "opens".
enum class LinkSlot : std::uint8_t { Children, Of, Instance, Reference, Publications, Opens };

/// Where the checker puts what it accepts, as it accepts it.
class ObjectSink {
 public:
  virtual ~ObjectSink() = default;
  /// The parts of the file beside its objects, which the checker fills.
  virtual SessionParts& parts() = 0;
  /// Prepares for about `objects` objects.
  virtual void Reserve(std::size_t objects) = 0;
  /// Object `id` is about to be added or looked up (a hint).
  virtual void Prefetch(std::string_view id) const = 0;
  /// Adds an object the rules accept, taking `id`; false (nothing added,
  /// `id` left as it was) when an object has that id already.
  virtual bool Add(std::string& id, const CheckedObject& object) = 0;
  virtual std::size_t object_count() const = 0;
  virtual std::string_view IdAt(std::size_t position) const = 0;
  /// Every object is in; links come next.
  virtual void AllObjectsAdded() = 0;
  /// The position of the object with id `id`, or -1.
  virtual std::int64_t PositionOf(std::string_view id) const = 0;
  /// The links of `slot` of the object at `position`, every one naming an
  /// object: the ids read (a null view for a null element) and the
  /// positions of the objects they name (-1 for null). Of, instance and
  /// reference have one.
  virtual void Link(std::size_t position, LinkSlot slot, std::span<const LinkView> ids,
                    std::span<const std::int64_t> positions) = 0;
};

class CheckerImpl;

class Checker {
 public:
  explicit Checker(ObjectSink& sink);
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  /// Judges the document; /objects has been handed over entry by entry.
  /// Throws Refusals for every rule broken (the first kKeptLoadErrors of
  /// them kept); else the sink holds the whole file.
  void Run(json& root);
  /// One entry of /objects, as the reader hands it over; `id` is taken. Its
  /// refusals wait for Run, so that the parts before are judged first.
  void ObjectEntry(std::string& id, EntryRecord& entry);
  /// An entry of /objects that is not an object.
  void ObjectBody(const std::string& id, const json& body);
  /// Prepares for about `objects` objects.
  void Reserve(std::size_t objects);
  /// The entry of object `id` is about to be read.
  void Expect(std::string_view id) const;

 private:
  std::unique_ptr<CheckerImpl> _impl;
};

}  // namespace lucompat::detail
