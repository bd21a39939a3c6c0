// Where the rules put what they accept (session_rules.h): the stand-in
// session, built as the file is read, or the model of the file. Internal to
// the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "hostsim/builder.h"
#include "session_rules.h"
#include "session_reader.h"

namespace lucompat::detail {

/// Adds every accepted object to a session builder at once, its links by
/// position once every object is in: the file's objects are held once, as
/// the session's.
class SessionSink final : public ObjectSink {
 public:
  SessionParts& parts() override { return _parts; }
  // The builder's index grows as objects come: a guess from the file's size
  // would make it larger than the objects need.
  void Reserve(std::size_t) override {}
  void Prefetch(std::string_view id) const override { _builder.Prefetch(id); }
  bool Add(std::string& id, const CheckedObject& object) override;
  std::size_t object_count() const override { return _builder.object_count(); }
  std::string_view IdAt(std::size_t position) const override { return _builder.At(position).id(); }
  void AllObjectsAdded() override { _builder.AllObjectsAdded(); }
  std::int64_t PositionOf(std::string_view id) const override { return _builder.PositionOf(id); }
  void Link(std::size_t position, LinkSlot slot, std::span<const LinkView> ids,
            std::span<const std::int64_t> positions) override;

  /// The session of a file the rules accepted whole. Throws
  /// hostsim::BuildError if the stand-in refuses it (the rules refuse all it
  /// does first).
  SessionOfFile Finish();

 private:
  SessionParts _parts;
  mutable hostsim::SessionBuilder _builder;  // At() gives ids, which a const sink reads
};

/// Fills the model of the file.
class ModelSink final : public ObjectSink {
 public:
  SessionParts& parts() override { return _file; }
  void Reserve(std::size_t objects) override { _file.Reserve(objects); }
  void Prefetch(std::string_view id) const override { _file.Prefetch(id); }
  bool Add(std::string& id, const CheckedObject& object) override;
  std::size_t object_count() const override { return _file.objects.size(); }
  std::string_view IdAt(std::size_t position) const override { return _file.objects[position].id; }
  void AllObjectsAdded() override {}
  std::int64_t PositionOf(std::string_view id) const override { return _file.PositionOf(id); }
  void Link(std::size_t position, LinkSlot slot, std::span<const LinkView> ids,
            std::span<const std::int64_t> positions) override;

  /// The model of a file the rules accepted whole.
  SessionFile Finish();

 private:
  // The one copy of type name `name` that every object naming it shares.
  SharedName Intern(std::string_view name);

  SessionFile _file;
  absl::flat_hash_map<std::string, SharedName> _type_names;
};

}  // namespace lucompat::detail
