#include "session_errors.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "hostsim/builder.h"

namespace lucompat {

namespace {

// The pointer with each of its tokens shortened for the eye.
std::string ShortPointer(std::string_view pointer) {
  std::string out;
  for (std::size_t at = 0; at < pointer.size();) {
    std::size_t end = pointer.find('/', at + 1);
    if (end == std::string_view::npos) end = pointer.size();
    out += "/" + hostsim::Shortened(pointer.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

}  // namespace

std::string LoadError::Describe(std::string_view file) const {
  std::string out = Printable(file);
  if (line) out += ":" + std::to_string(*line) + ":" + std::to_string(column.value_or(0));
  out += ": ";
  out += pointer.empty() ? std::string("(document)") : Printable(ShortPointer(pointer));
  out += ": ";
  out += Printable(message);
  return out;
}

std::string DescribeErrors(const std::vector<LoadError>& errors, std::size_t total, std::string_view file) {
  // In the order of the text, for the reader going down the file; a problem
  // without a place keeps its rank.
  std::vector<const LoadError*> shown;
  for (const LoadError& e : errors) shown.push_back(&e);
  auto place = [](const LoadError* e) {
    return std::tuple(!e->line.has_value(), e->line.value_or(0), e->column.value_or(0));
  };
  std::stable_sort(shown.begin(), shown.end(),
                   [&](const LoadError* a, const LoadError* b) { return place(a) < place(b); });
  std::string out;
  for (const LoadError* e : shown) out += (out.empty() ? "" : "\n") + e->Describe(file);
  if (total > errors.size()) out += "\n… " + std::to_string(total - errors.size()) + " more";
  return out;
}

}  // namespace lucompat
