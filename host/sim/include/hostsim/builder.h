// Builds a Session. A fixture reads like the structure it builds:
//
//   hostsim::SessionBuilder b;
//   b.Reference("R").Children({"I1", "I2"}).Publications({"U1"});
//   b.Instance("I1").Of("A");
//   b.Instance("I2").Of("A");
//   b.Reference("A").Status(VEXPLMLogStatusModified).Fail("GetAdpType");
//   b.Publication("U1");
//   b.Editor({"R"});
//   auto session = b.Build();
//
// Links name objects by id and may name objects added later; Build() checks
// them. Kinds of linked objects are not checked, so odd structures can be
// built on purpose, as a host may hand them out; but a link field must be one
// the object's own kind has (KindHas), or BuildError.
//
// A caller that holds the whole description already (the session loader's
// model) adds every object first, calls AllObjectsAdded(), and then gives
// each object's links (At(position)): they are resolved as they are given,
// with the errors Build() would raise, and no name is kept, so that a large
// session is not held a second time as names waiting for Build(). A caller
// that finds the objects' positions itself (PositionOf) gives the links by
// position (LinksAt, OpensAt).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/session.h"

namespace hostsim {

/// An element of a list of links; nullopt stands for a null element.
using Link = std::optional<std::string>;
inline constexpr std::nullopt_t kNull = std::nullopt;

/// Raised by the builder; `path` says where, as a JSON pointer into the
/// equivalent session file ("/objects/R/children/1").
class BuildError : public std::runtime_error {
 public:
  BuildError(std::string where, const std::string& message) : std::runtime_error(message), path(std::move(where)) {}
  std::string path;
};

/// `text` as one reference token of a JSON pointer ("~" as "~0", "/" as "~1").
std::string JsonPointerToken(std::string_view text);

/// A user's text (an id, a key, an operation name) as an error message
/// shows it: whole up to 64 bytes, else its first 48 bytes (whole UTF-8
/// characters), "…" and its length: "AAAA… (10485760 bytes)".
std::string Shortened(std::string_view text);
/// The same in double quotes: "\"R1\"", or "\"AAAA…\" (10485760 bytes)".
std::string Quoted(std::string_view text);

class SessionBuilder;

/// Sets the fields of one object. Cheap to copy; valid while its builder is.
class ObjectBuilder {
 public:
  /// PLM type name (declared with SessionBuilder::Type or a type of its own).
  ObjectBuilder& Type(std::string name);
  /// No adapter identificator: GetAdpID fails.
  ObjectBuilder& NoIdentificator();
  /// To-do status (any integer).
  ObjectBuilder& Status(int status);
  /// GetTodoStatus succeeds without writing a status.
  ObjectBuilder& StatusUnwritten();
  ObjectBuilder& Bsf(bool bsf);
  /// Design workspace; nullopt: belongs to the reference.
  ObjectBuilder& Workspace(std::optional<std::string> workspace);
  ObjectBuilder& Extension(std::string extension);
  /// Reference: navigation children; occurrence: child occurrences.
  ObjectBuilder& Children(std::vector<Link>&& children);
  ObjectBuilder& Children(const std::vector<Link>& children);
  /// Instance: the reference; rep instance: the rep reference.
  ObjectBuilder& Of(std::string_view id);
  /// Occurrence: the instance and the reference it stands for.
  ObjectBuilder& Instance(std::string_view id);
  ObjectBuilder& Reference(std::string_view id);
  /// Items its publication iterator yields; also makes it offer
  /// PLMIPublications.
  ObjectBuilder& Publications(std::vector<Link>&& items);
  ObjectBuilder& Publications(const std::vector<Link>& items);
  /// What opening it loads (default: itself).
  ObjectBuilder& Opens(std::vector<Link>&& ids);
  ObjectBuilder& Opens(const std::vector<Link>& ids);
  /// Operation `op` (an OpName) on this object fails with E_FAIL.
  ObjectBuilder& Fail(std::string_view op);
  /// Operation `op` on this object returns `result`.
  ObjectBuilder& Result(std::string_view op, HRESULT result);
  /// Query `op` ("QueryInterface:<interface>") on this object succeeds
  /// (S_OK) and gives a null pointer, whatever the kind offers; a fault
  /// injected on the same query still decides first. BuildError for any
  /// other operation.
  ObjectBuilder& AnswerNull(std::string_view op);

  /// After SessionBuilder::AllObjectsAdded: the links of `field` as the
  /// positions of the objects they name (-1 for a null element), one for of,
  /// instance and reference, which cannot be null. BuildError when the field
  /// does not apply to the kind; std::out_of_range for a position past the
  /// last object.
  ObjectBuilder& LinksAt(LinkField field, std::span<const std::int64_t> positions);
  /// What opening it loads, by position, likewise.
  ObjectBuilder& OpensAt(std::span<const std::int64_t> positions);

  const std::string& id() const;

 private:
  friend class SessionBuilder;
  ObjectBuilder(SessionBuilder* builder, std::size_t index) : _builder(builder), _index(index) {}
  template <class List>
  ObjectBuilder& SetChildren(List&& children);
  template <class List>
  ObjectBuilder& SetPublications(List&& items);
  template <class List>
  ObjectBuilder& SetOpens(List&& ids);
  SessionBuilder* _builder;
  std::size_t _index;
};

class SessionBuilder {
 public:
  SessionBuilder();
  ~SessionBuilder();
  SessionBuilder(const SessionBuilder&) = delete;
  SessionBuilder& operator=(const SessionBuilder&) = delete;

  /// Adds an object; BuildError for a duplicate id.
  ObjectBuilder Add(Kind kind, std::string id);
  /// Adds an object unless its id is taken: then nullopt, and `id` is left
  /// as it was.
  std::optional<ObjectBuilder> TryAdd(Kind kind, std::string& id);
  ObjectBuilder Reference(std::string id) { return Add(Kind::Reference, std::move(id)); }
  ObjectBuilder Instance(std::string id) { return Add(Kind::Instance, std::move(id)); }
  ObjectBuilder RepReference(std::string id) { return Add(Kind::RepReference, std::move(id)); }
  ObjectBuilder RepInstance(std::string id) { return Add(Kind::RepInstance, std::move(id)); }
  ObjectBuilder Occurrence(std::string id) { return Add(Kind::Occurrence, std::move(id)); }
  ObjectBuilder Publication(std::string id) { return Add(Kind::Publication, std::move(id)); }
  ObjectBuilder Document(std::string id) { return Add(Kind::Document, std::move(id)); }
  ObjectBuilder Other(std::string id) { return Add(Kind::Other, std::move(id)); }
  /// An object added before; BuildError if there is none.
  ObjectBuilder Object(std::string_view id);
  /// The object added `position`-th (from 0); std::out_of_range past the last.
  ObjectBuilder At(std::size_t position);
  bool Has(std::string_view id) const;
  /// The position of the object added with id `id`, or -1.
  std::int64_t PositionOf(std::string_view id) const;
  /// How many objects have been added.
  std::size_t object_count() const;
  /// Starts fetching the index's place for `id` into the cache, for an Add,
  /// a link to it or an Object(id) soon after: a caller that knows the ids
  /// coming a few objects ahead spares the wait for each (a hint; it changes
  /// nothing).
  void Prefetch(std::string_view id) const;
  /// Every object has been added (Add refuses more with std::logic_error):
  /// links given from now on are resolved at once.
  SessionBuilder& AllObjectsAdded();

  /// Declares PLM type `name` with `parent` (nullopt: none).
  SessionBuilder& Type(std::string name, std::optional<std::string> parent);
  /// The current editor with its edited roots; without this call there is no
  /// current editor.
  SessionBuilder& Editor(std::vector<Link> roots);
  SessionBuilder& NoEditor();
  SessionBuilder& Ids(std::vector<std::string> ids);
  SessionBuilder& EntryPoint(Entry entry);
  SessionBuilder& RepOnly(bool rep_only);
  HostSettings& Host();
  /// Host-wide operation `op` fails with E_FAIL / returns `result`.
  SessionBuilder& Fail(std::string_view op);
  SessionBuilder& Result(std::string_view op, HRESULT result);
  /// The `call`-th fallible host call of the run (from 1) returns `result`,
  /// once or (`persistent`) from then on, as Session::AddFailCall; BuildError
  /// for call 0 or a call number given twice.
  SessionBuilder& FailCall(std::uint64_t call, bool persistent, HRESULT result = E_FAIL);

  /// Checks links and types and makes the session. BuildError on the first
  /// problem. The builder is empty afterwards.
  std::unique_ptr<Session> Build();

 private:
  friend class ObjectBuilder;
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace hostsim
