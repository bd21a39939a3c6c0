// The escaping rule itself, appending to any text buffer: `Out` needs
// append(const char*, std::size_t) and push_back(char), which std::string and
// the plug-ins' own buffers both have. Header-only and free of the run-time
// (no allocation of its own, nothing that throws), so that a plug-in library
// writes its texts by the same rule as every writer of the tools.
// escape.h gives the rule as functions returning std::string.
#pragma once

#include <cstddef>
#include <string_view>

namespace lucompat::escape_rule {

/// Whether a terminal or a reader is shown `cp` as an escape instead of the
/// character: C0 and C1 controls and DEL, format controls (bidirectional
/// embeddings, overrides and isolates, zero-width characters, the byte order
/// mark, interlinear annotation and tag characters), the line and paragraph
/// separators and the noncharacters (U+FFFE, U+FFFF and their kin).
constexpr bool ShownEscaped(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0, DEL, C1
  if (cp < 0xAD) return false;
  if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return true;  // noncharacters
  // Format controls and separators.
  constexpr struct {
    char32_t first, last;
  } kRanges[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
  };
  for (const auto& r : kRanges)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

/// The code point of the well-formed UTF-8 sequence at text[i] and its
/// length, or length 0 when text[i] begins none. Lead bytes: C2-DF of two
/// bytes, E0-EF of three, F0-F4 of four; C0, C1 and F5-FF begin nothing, and
/// overlong forms, surrogates and values beyond U+10FFFF are refused.
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

constexpr Decoded Decode(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {c, 1};
  const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > text.size()) return {};
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

/// The `count` characters of `text` from `begin` (within it).
constexpr std::string_view Piece(std::string_view text, std::size_t begin, std::size_t count) {
  return std::string_view(text.data() + begin, count);
}

/// A string literal as a view, its length known without counting (nothing
/// of the C library is called).
template <std::size_t N>
constexpr std::string_view Literal(const char (&text)[N]) {
  return std::string_view(text, N - 1);
}

template <class Out>
void Append(Out& out, std::string_view text) {
  out.append(text.data(), text.size());
}

/// `prefix`, `value` in upper-case hexadecimal of at least `digits` digits,
/// `suffix`.
template <class Out>
void AppendHex(Out& out, std::string_view prefix, unsigned value, int digits, std::string_view suffix = {}) {
  constexpr char kHex[] = "0123456789ABCDEF";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  Append(out, prefix);
  while (n > 0) out.push_back(buffer[--n]);
  Append(out, suffix);
}

/// Calls plain(piece) for every run of characters kept as they are and
/// escaped(cp) or invalid(byte) for the others.
template <class Plain, class Escaped, class Invalid>
void ForEachRun(std::string_view text, Plain&& plain, Escaped&& escaped, Invalid&& invalid) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    const Decoded d = Decode(text, i);
    if (d.length > 0 && !ShownEscaped(d.cp)) {
      i += d.length;
      continue;
    }
    if (run < i) plain(Piece(text, run, i - run));
    if (d.length == 0) {
      invalid(c);
      ++i;
    } else {
      escaped(d.cp);
      i += d.length;
    }
    run = i;
  }
  if (run < text.size()) plain(Piece(text, run, text.size() - run));
}

/// Calls f(line, false) for each line of `text` and f("\n", true) between
/// them.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    f(Piece(text, begin, i - begin), false);
    f(std::string_view("\n", 1), true);
    begin = i + 1;
  }
  f(Piece(text, begin, text.size() - begin), false);
}

/// `text` for a terminal line: a character ShownEscaped picks as \u{XX} (at
/// least two hexadecimal digits), each byte that is not part of well-formed
/// UTF-8 as \xNN; everything else kept.
template <class Out>
void AppendPrintable(Out& out, std::string_view text) {
  ForEachRun(
      text, [&](std::string_view piece) { Append(out, piece); },
      [&](char32_t cp) { AppendHex(out, Literal("\\u{"), static_cast<unsigned>(cp), 2, Literal("}")); },
      [&](unsigned char byte) { AppendHex(out, Literal("\\x"), byte, 2); });
}

/// A JSON string literal, quotes included: `"` and `\` escaped, a character
/// ShownEscaped picks as \uXXXX (\b, \f, \n, \r and \t for those; a
/// surrogate pair above U+FFFF), so that the value decodes to the same text
/// and no line separator or bidirectional control reaches a script raw; a
/// byte that is not part of well-formed UTF-8 becomes U+FFFD.
template <class Out>
void AppendJsonQuoted(Out& out, std::string_view text) {
  out.push_back('"');
  auto unit = [&](unsigned u) { AppendHex(out, Literal("\\u"), u, 4); };
  ForEachRun(
      text,
      [&](std::string_view piece) {
        for (char c : piece) {
          if (c == '"' || c == '\\') out.push_back('\\');
          out.push_back(c);
        }
      },
      [&](char32_t cp) {
        switch (cp) {
          case '\b':
            return Append(out, Literal("\\b"));
          case '\f':
            return Append(out, Literal("\\f"));
          case '\n':
            return Append(out, Literal("\\n"));
          case '\r':
            return Append(out, Literal("\\r"));
          case '\t':
            return Append(out, Literal("\\t"));
        }
        if (cp < 0x10000) return unit(static_cast<unsigned>(cp));
        const char32_t v = cp - 0x10000;
        unit(static_cast<unsigned>(0xD800 + (v >> 10)));
        unit(static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      },
      [&](unsigned char) { Append(out, Literal("\xEF\xBF\xBD")); });
  out.push_back('"');
}

}  // namespace lucompat::escape_rule
