/*
 * Both sinks are driven in the same order: Add for the objects, then Link with the position of an
 * object already added, then Finish once, since it moves the gathered state out. Add returns false
 * when an object is not taken. For each link list, the session sink uses only the positions and
 * the model sink only the ids.
 */
#include "session_sinks.h"

#include <utility>
#include <vector>

#include "session_build.h"

namespace lucompat::detail {

bool SessionSink::Add(std::string& id, const CheckedObject& o) {
  std::optional<hostsim::ObjectBuilder> added = _builder.TryAdd(o.kind, id);
  if (!added) return false;
  GiveOwnFields(*added, o, o);
  return true;
}

void SessionSink::Link(std::size_t position, LinkSlot slot, std::span<const LinkView>,
                       std::span<const std::int64_t> positions) {
  hostsim::ObjectBuilder ob = _builder.At(position);
  // Opens has its own builder call. The other slots are cast by value, so their numbers must match
  // those of hostsim::LinkField.
  if (slot == LinkSlot::Opens)
    ob.OpensAt(positions);
  else
    ob.LinksAt(static_cast<hostsim::LinkField>(slot), positions);
}

SessionOfFile SessionSink::Finish() {
  SessionOfFile read;
  // Taken first, because the next line gives the rest of _parts away; the builder needs those
  // parts before Build.
  read.expect = std::move(_parts.expect);
  GiveParts(std::move(_parts), _builder);
  read.session = _builder.Build();
  return read;
}

SharedName ModelSink::Intern(std::string_view name) {
  // Looked up by view, so a repeated name builds no string.
  auto at = _type_names.find(absl::string_view(name.data(), name.size()));
  if (at == _type_names.end()) at = _type_names.emplace(std::string(name), SharedName(std::string(name))).first;
  return at->second;
}

bool ModelSink::Add(std::string& id, const CheckedObject& o) {
  // Made in place: an object is large, and a million of them moved twice
  // cost more than the parsing.
  ObjectSpec& spec = _file.objects.emplace_back();
  // The id must be in place before IndexLast runs. On refusal it is moved back to the caller and
  // the new entry dropped, so earlier positions stay valid.
  spec.id = std::move(id);
  if (!_file.IndexLast()) {
    id = std::move(spec.id);
    _file.objects.pop_back();
    return false;
  }
  spec.kind = o.kind;
  if (o.type) spec.type = Intern(*o.type);
  spec.status = o.status;
  spec.bsf = o.bsf;
  if (o.workspace) spec.mutable_extra().workspace = std::string(*o.workspace);
  if (!o.extension.empty()) spec.mutable_extra().extension = std::string(o.extension);
  if (!o.fail.empty()) spec.mutable_extra().fail = o.fail;
  if (!o.results.empty()) spec.mutable_extra().results = o.results;
  if (!o.null_queries.empty()) spec.mutable_extra().null_queries = o.null_queries;
  return true;
}

void ModelSink::Link(std::size_t position, LinkSlot slot, std::span<const LinkView> ids,
                     std::span<const std::int64_t>) {
  ObjectSpec& o = _file.objects[position];
  // Null ids keep their place: {a, null, b} gives three links, the middle one empty.
  auto list = [&ids] {
    std::vector<lucompat::Link> links;
    links.reserve(ids.size());
    for (LinkView id : ids)
      if (IsNull(id))
        links.emplace_back(std::nullopt);
      else
        links.emplace_back(std::in_place, id);
    return links;
  };
  switch (slot) {
    case LinkSlot::Children:
      o.children = list();
      break;
    case LinkSlot::Of:
      // Single-link slots read ids[0], so the caller must pass at least one id.
      o.set_of(std::string(ids[0]));
      break;
    case LinkSlot::Instance:
      o.mutable_extra().instance = std::string(ids[0]);
      break;
    case LinkSlot::Reference:
      o.mutable_extra().reference = std::string(ids[0]);
      break;
    case LinkSlot::Publications:
      o.mutable_extra().publications = list();
      break;
    case LinkSlot::Opens:
      o.mutable_extra().opens = list();
      break;
  }
}

SessionFile ModelSink::Finish() {
  // Runs last, when every object has its type, and before the file is moved out.
  _file.IndexTypes();
  return std::move(_file);
}

}  // namespace lucompat::detail
