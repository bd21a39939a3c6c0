#include "session_errors.h"

#include <cstdio>

#include "hostsim/builder.h"

namespace lucompat {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&](unsigned char c) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      hex(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is kept; anything else is escaped byte by byte.
    // Lead bytes: C2–DF of two bytes, E0–EF of three, F0–F4 of four; C0, C1
    // and F5–FF begin nothing.
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    bool ok = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      auto c1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      auto c1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      hex(c);
      ++i;
    }
  }
  return out;
}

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
