#include "session_build.h"

#include <algorithm>
#include <exception>
#include <new>
#include <type_traits>

#include "session_reader.h"

namespace lucompat {

namespace {

// `value` moved from when `kMove`, else as it is.
template <bool kMove, class T>
decltype(auto) Given(T& value) {
  if constexpr (kMove)
    return std::move(value);
  else
    return static_cast<const T&>(value);
}

// Two passes over the model: every object with its own fields, then every
// object's links, resolved straight from the model's lists, so that nothing of
// the model is held twice while the session is made. Ids are copied from a
// const file and moved from a file given up; type names (which the model's
// objects share) and the rarely set fields are copied; links are only read.
template <class File>
std::unique_ptr<hostsim::Session> Build(File&& file) {
  constexpr bool kMove = !std::is_const_v<std::remove_reference_t<File>>;
  auto give = [](auto& value) -> decltype(auto) { return Given<kMove>(value); };
  // The builder's index is far larger than the cache: the places of the ids
  // of an object some way ahead are fetched while this one is added or linked.
  constexpr std::size_t kAhead = 8;
  const std::size_t count = file.objects.size();
  hostsim::SessionBuilder b;
  for (std::size_t k = 0; k < std::min(kAhead, count); ++k) b.Prefetch(file.objects[k].id);
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) b.Prefetch(file.objects[k + kAhead].id);
    auto& o = file.objects[k];
    hostsim::ObjectBuilder ob = b.Add(o.kind, give(o.id));
    GiveOwnFields(ob, o, o.extra());
  }
  b.AllObjectsAdded();
  auto prefetch = [&b](const ObjectSpec& o) {
    for (const Link& link : o.children)
      if (link) b.Prefetch(*link);
    if (o.of()) b.Prefetch(*o.of());
    const ObjectSpec::Extra& extra = o.extra();
    if (extra.instance) b.Prefetch(*extra.instance);
    if (extra.reference) b.Prefetch(*extra.reference);
  };
  for (std::size_t k = 0; k < std::min(kAhead, count); ++k) prefetch(file.objects[k]);
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) prefetch(file.objects[k + kAhead]);
    const ObjectSpec& o = file.objects[k];
    hostsim::ObjectBuilder ob = b.At(k);
    if (!o.children.empty()) ob.Children(o.children);
    if (o.of()) ob.Of(*o.of());
    const ObjectSpec::Extra& extra = o.extra();
    if (extra.instance) ob.Instance(*extra.instance);
    if (extra.reference) ob.Reference(*extra.reference);
    if (extra.publications) ob.Publications(*extra.publications);
    if (extra.opens) ob.Opens(*extra.opens);
  }
  GiveParts(give(static_cast<std::conditional_t<kMove, SessionParts&, const SessionParts&>>(file)), b);
  return b.Build();
}

template <class Parts>
void Give(Parts&& parts, hostsim::SessionBuilder& b) {
  constexpr bool kMove = !std::is_const_v<std::remove_reference_t<Parts>>;
  auto give = [](auto& value) -> decltype(auto) { return Given<kMove>(value); };
  for (auto& t : parts.types) b.Type(give(t.name), give(t.parent));
  if (parts.editor)
    b.Editor(give(*parts.editor));
  else
    b.NoEditor();
  b.Ids(give(parts.ids)).EntryPoint(parts.entry).RepOnly(parts.rep_only);
  b.Host() = give(parts.host);
  for (const hostsim::OpKey& op : parts.host_fail) b.Fail(hostsim::OpName(op));
  for (const Injection& r : parts.host_results) b.Result(hostsim::OpName(r.op), r.result);
  for (const CallFault& f : parts.fail_calls) b.FailCall(f.call, !f.once, f.result);
}

}  // namespace

void GiveParts(const SessionParts& parts, hostsim::SessionBuilder& b) { Give(parts, b); }

void GiveParts(SessionParts&& parts, hostsim::SessionBuilder& b) { Give(parts, b); }

std::unique_ptr<hostsim::Session> BuildSession(const SessionFile& file) { return Build(file); }

std::unique_ptr<hostsim::Session> BuildSession(SessionFile&& file) { return Build(file); }

std::unique_ptr<hostsim::Session> LoadAndBuild(std::string_view bytes, LoadError& error, SessionFile* model) {
  if (!model) {
    ReadResult read = ReadSession(bytes);
    if (!read) {
      error = read.error();
      return nullptr;
    }
    return std::move(read.session());
  }
  LoadResult loaded = ParseSessionFile(bytes);
  if (!loaded) {
    error = loaded.error();
    return nullptr;
  }
  try {
    auto session = BuildSession(loaded.file());
    *model = std::move(loaded.file());
    return session;
  } catch (const hostsim::BuildError& e) {
    error = LoadError{e.path, e.what(), std::nullopt, std::nullopt};
  } catch (const std::bad_alloc&) {
    throw;  // not the file's fault: the caller reports it as such
  } catch (const std::exception& e) {
    error = LoadError{"", e.what(), std::nullopt, std::nullopt};
  }
  return nullptr;
}

}  // namespace lucompat
