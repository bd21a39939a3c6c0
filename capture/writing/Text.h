// A text the capture builds on the plug-in heap, byte by byte. A failed
// allocation is remembered: the text then keeps what it had and takes
// nothing more, and failed() says so, so that a text is either whole or
// known not to be.
#pragma once

#include <cstddef>
#include <string_view>

#include "PluginArray.h"

namespace lucompat_capture {

class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  /// Appends `size` bytes from `data` (the escaping rule's buffer interface).
  void append(const char* data, std::size_t size) {
    if (_failed || size == 0) return;
    if (!_bytes.make_room(size)) {
      _failed = true;
      return;
    }
    for (std::size_t i = 0; i < size; ++i) _bytes.push_back_in_room(data[i]);
  }
  void push_back(char c) { append(&c, 1); }
  Text& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  /// Appends `value` in decimal.
  void AppendNumber(long long value) {
    char digits[24];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) push_back('-');
    while (n > 0) push_back(digits[--n]);
  }

  /// Marks the text as not whole (what it was to hold had no room).
  void MarkFailed() { _failed = true; }
  /// Whether an allocation failed: the text is not whole.
  bool failed() const { return _failed; }
  std::string_view view() const { return std::string_view(_bytes.begin(), _bytes.size()); }
  std::size_t size() const { return _bytes.size(); }
  void clear() { _bytes.clear(); }

 private:
  lucompat_runtime::PluginArray<char> _bytes;
  bool _failed = false;
};

/// The length of the null-terminated `text`, counted here (nothing of the C
/// library is called).
inline std::size_t LengthOf(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

/// `text` as a view; null gives an empty one.
inline std::string_view ViewOf(const char* text) {
  return text ? std::string_view(text, LengthOf(text)) : std::string_view();
}

}  // namespace lucompat_capture
