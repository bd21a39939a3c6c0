#include "sessions.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lucompat_bench {
namespace {

// Children per reference or occurrence: seven instances (or child
// occurrences) and, in a reference tree, one representation instance.
constexpr int kFanOut = 8;

Expected FillReferenceTree(hostsim::SessionBuilder& b, std::size_t n) {
  Expected e;
  std::vector<std::string> references{"R0"};
  b.Reference("R0");
  std::size_t components = 1;
  std::size_t publications = 0;
  std::size_t next = 1;
  for (std::size_t k = 0; components < n; ++k) {
    std::vector<hostsim::Link> children;
    for (int j = 0; j < kFanOut && components < n; ++j) {
      const std::string s = std::to_string(next++);
      if (j == kFanOut - 1) {
        b.RepInstance("P" + s).Of("Q" + s);
        b.RepReference("Q" + s);
        children.emplace_back("P" + s);
      } else {
        b.Instance("I" + s).Of("R" + s);
        b.Reference("R" + s);
        references.push_back("R" + s);
        children.emplace_back("I" + s);
      }
      components += 2;
    }
    hostsim::ObjectBuilder parent = b.Object(references[k]);
    parent.Children(std::move(children));
    // Only references with children get publications: the reference step
    // browses those of the references it expands.
    if (k % 4 == 0 && components < n) {
      const std::string u = "U" + std::to_string(next++);
      b.Publication(u);
      parent.Publications({u});
      ++components;
      ++publications;
    }
  }
  e.components = components;
  e.identificators = components - publications;  // publications have no identificator
  e.objects = components;
  b.Editor({"R0"});
  return e;
}

Expected FillOccurrenceTree(hostsim::SessionBuilder& b, std::size_t n) {
  Expected e;
  std::vector<std::string> occurrences{"O0"};
  b.Occurrence("O0");
  std::size_t components = 1;
  std::size_t publications = 0;
  std::size_t next = 1;
  // The root occurrence needs a child, or it cannot be expanded.
  if (n < 3) n = 3;
  for (std::size_t k = 0; components < n; ++k) {
    std::vector<hostsim::Link> children;
    for (int j = 0; j < kFanOut && components < n; ++j) {
      const std::string s = std::to_string(next++);
      b.Occurrence("O" + s).Instance("I" + s).Reference("R" + s);
      b.Instance("I" + s).Of("R" + s);
      hostsim::ObjectBuilder reference = b.Reference("R" + s);
      occurrences.push_back("O" + s);
      children.emplace_back("O" + s);
      components += 2;
      if (next % 4 == 0 && components < n) {
        reference.Publications({"U" + s});
        b.Publication("U" + s);
        ++components;
        ++publications;
      }
    }
    b.Object(occurrences[k]).Children(std::move(children));
  }
  e.components = components;
  // Neither the root occurrence nor the publications have an identificator.
  e.identificators = components - publications - 1;
  e.objects = components + occurrences.size() - 1;
  b.Editor({"O0"});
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
      id = "D" + std::to_string(i);
      b.Document(id);
      ++documents;
    } else if (i % 2 == 1) {
      id = "I" + std::to_string(i);
      b.Instance(id);
    } else {
      id = "R" + std::to_string(i);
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
  }
  return {};
}

BuiltSession BuildSession(Shape shape, std::size_t n) {
  hostsim::SessionBuilder builder;
  BuiltSession built;
  built.expected = Fill(builder, shape, n);
  built.session = builder.Build();
  return built;
}

BuiltSession& CachedSession(Shape shape, std::size_t n) {
  static Shape cached_shape = Shape::ReferenceTree;
  static std::map<std::size_t, BuiltSession> cache;
  if (shape != cached_shape) {
    cache.clear();
    cached_shape = shape;
  }
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, BuildSession(shape, n)).first;
  return it->second;
}

}  // namespace lucompat_bench
