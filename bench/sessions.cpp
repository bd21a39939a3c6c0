#include "sessions.h"

#include "bare_walk.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lucompat_bench {
namespace {

// Children per reference or occurrence: seven instances (or child
// occurrences) and, in a reference tree, one representation instance.
constexpr int kFanOut = 8;

/// "R12" and the like.
std::string Id(char prefix, std::size_t number) {
  std::string id(1, prefix);
  id += std::to_string(number);
  return id;
}

// A reference tree of about `n` components whose ids are numbered from `next`
// on; its root is the first. Leaves `next` past the last number used.
Expected FillReferenceTree(hostsim::SessionBuilder& b, std::size_t n, std::size_t& next, std::string& root) {
  Expected e;
  root = Id('R', next++);
  // Handles on the objects to which children are added later, so that the
  // builder is never asked to look an object up.
  std::vector<hostsim::ObjectBuilder> references{b.Reference(root)};
  std::size_t components = 1;
  std::size_t publications = 0;
  for (std::size_t k = 0; components < n; ++k) {
    std::vector<hostsim::Link> children;
    for (int j = 0; j < kFanOut && components < n; ++j) {
      const std::size_t k_child = next++;
      if (j == kFanOut - 1) {
        b.RepInstance(Id('P', k_child)).Of(Id('Q', k_child));
        b.RepReference(Id('Q', k_child));
        children.emplace_back(Id('P', k_child));
      } else {
        b.Instance(Id('I', k_child)).Of(Id('R', k_child));
        references.push_back(b.Reference(Id('R', k_child)));
        children.emplace_back(Id('I', k_child));
      }
      components += 2;
    }
    hostsim::ObjectBuilder parent = references[k];
    parent.Children(std::move(children));
    // Only references with children get publications: the reference step
    // browses those of the references it expands.
    if (k % 4 == 0 && components < n) {
      const std::string u = Id('U', next++);
      b.Publication(u);
      parent.Publications({u});
      ++components;
      ++publications;
    }
  }
  e.components = components;
  e.identificators = components - publications;  // publications have no identificator
  e.objects = components;
  return e;
}

Expected FillReferenceTree(hostsim::SessionBuilder& b, std::size_t n) {
  std::size_t next = 0;
  std::string root;
  Expected e = FillReferenceTree(b, n, next, root);
  b.Editor({root});
  return e;
}

Expected FillOccurrenceTree(hostsim::SessionBuilder& b, std::size_t n) {
  Expected e;
  std::vector<hostsim::ObjectBuilder> occurrences{b.Occurrence("O0")};
  std::size_t components = 1;
  std::size_t publications = 0;
  std::size_t next = 1;
  // The root occurrence needs a child, or it cannot be expanded.
  if (n < 3) n = 3;
  for (std::size_t k = 0; components < n; ++k) {
    std::vector<hostsim::Link> children;
    for (int j = 0; j < kFanOut && components < n; ++j) {
      const std::size_t k_child = next++;
      occurrences.push_back(b.Occurrence(Id('O', k_child)).Instance(Id('I', k_child)).Reference(Id('R', k_child)));
      b.Instance(Id('I', k_child)).Of(Id('R', k_child));
      hostsim::ObjectBuilder reference = b.Reference(Id('R', k_child));
      children.emplace_back(Id('O', k_child));
      components += 2;
      if (k_child % 4 == 0 && components < n) {
        reference.Publications({Id('U', k_child)});
        b.Publication(Id('U', k_child));
        ++components;
        ++publications;
      }
    }
    occurrences[k].Children(std::move(children));
  }
  e.components = components;
  // Neither the root occurrence nor the publications have an identificator.
  e.identificators = components - publications - 1;
  e.objects = components + occurrences.size() - 1;
  b.Editor({"O0"});
  return e;
}

Expected FillChain(hostsim::SessionBuilder& b, std::size_t levels) {
  hostsim::ObjectBuilder reference = b.Reference(Id('R', 0));
  for (std::size_t k = 1; k <= levels; ++k) {
    reference.Children({Id('I', k)});
    b.Instance(Id('I', k)).Of(Id('R', k));
    reference = b.Reference(Id('R', k));
  }
  b.Editor({Id('R', 0)});
  Expected e;
  e.components = 2 * levels + 1;
  e.identificators = e.components;
  e.objects = e.components;
  return e;
}

Expected FillIdentifiers(hostsim::SessionBuilder& b, std::size_t n) {
  Expected e;
  std::vector<std::string> ids;
  ids.reserve(n);
  std::size_t documents = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::string id;
    if (i % 100 == 99) {
      id = Id('D', i);
      b.Document(id);
      ++documents;
    } else if (i % 2 == 1) {
      id = Id('I', i);
      b.Instance(id);
    } else {
      id = Id('R', i);
      b.Reference(id);
    }
    ids.push_back(std::move(id));
  }
  b.Ids(std::move(ids));
  b.EntryPoint(hostsim::Entry::Ids);
  e.components = n - documents;
  e.identificators = n - documents;
  e.objects = n;
  return e;
}

}  // namespace

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::ReferenceTree:
      return "reference tree";
    case Shape::OccurrenceTree:
      return "occurrence tree";
    case Shape::Identifiers:
      return "identifiers";
    case Shape::Chain:
      return "chain";
  }
  return "?";
}

Expected Fill(hostsim::SessionBuilder& builder, Shape shape, std::size_t n) {
  if (n == 0) n = 1;
  builder.Host().trace = false;
  switch (shape) {
    case Shape::ReferenceTree:
      return FillReferenceTree(builder, n);
    case Shape::OccurrenceTree:
      return FillOccurrenceTree(builder, n);
    case Shape::Identifiers:
      return FillIdentifiers(builder, n);
    case Shape::Chain:
      return FillChain(builder, n);
  }
  return {};
}

Expected FillRoots(hostsim::SessionBuilder& builder, std::size_t roots, std::size_t total) {
  builder.Host().trace = false;
  if (roots == 0) roots = 1;
  Expected all;
  std::vector<hostsim::Link> links;
  std::size_t next = 0;
  for (std::size_t r = 0; r < roots; ++r) {
    std::string root;
    const Expected e = FillReferenceTree(builder, std::max<std::size_t>(1, total / roots), next, root);
    links.emplace_back(std::move(root));
    all.components += e.components;
    all.identificators += e.identificators;
    all.objects += e.objects;
  }
  builder.Editor(std::move(links));
  return all;
}

BuiltSession BuildSession(Shape shape, std::size_t n) {
  hostsim::SessionBuilder builder;
  BuiltSession built;
  built.expected = Fill(builder, shape, n);
  built.session = builder.Build();
  return built;
}

BuiltSession& CachedSession(Shape shape, std::size_t n) {
  static std::map<std::pair<Shape, std::size_t>, BuiltSession> cache;
  auto it = cache.find({shape, n});
  if (it == cache.end()) {
    it = cache.emplace(std::pair{shape, n}, BuildSession(shape, n)).first;
    // One walk of the editor's scope first: the stand-in makes some parts of
    // its objects on first use (a publication iterator), which the first
    // run timed on the session would otherwise pay alone.
    if (shape != Shape::Identifiers) {
      hostsim::Session& session = *it->second.session;
      session.Install();
      BareCheck();
      session.Uninstall();
    }
  }
  return it->second;
}

}  // namespace lucompat_bench
