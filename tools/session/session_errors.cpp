#include "session_errors.h"

#include <cstdio>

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

}  // namespace lucompat
