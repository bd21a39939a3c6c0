/*
 * Rewrites arbitrary bytes for display, XML, HTML, URLs, DOT and JSON. Decode recognises UTF-8,
 * ShownEscaped decides which characters may not appear as they are, and Walk combines the two and
 * hands the pieces to callbacks. Printable and JsonQuoted sit directly on Walk; the markup and DOT
 * forms run Printable on each line and then escape their own special characters. UrlPath uses none
 * of this and works byte by byte.
 */
#include "escape.h"

#include <cstdint>

namespace lucompat {

namespace {

// The code point of the well-formed UTF-8 sequence at text[i] and its length,
// or length 0 when text[i] begins none. Lead bytes: C2-DF of two bytes, E0-EF
// of three, F0-F4 of four; C0, C1 and F5-FF begin nothing, and overlong forms,
// surrogates and values beyond U+10FFFF are refused.
struct Decoded {
  char32_t cp = 0;
  // The default of 0 lets a bare `return {}` in Decode mean "not well-formed".
  std::size_t length = 0;
};

Decoded Decode(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {c, 1};
  const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  // The length is checked before any continuation byte is read, so a sequence cut off by the end
  // of the text is refused.
  if (n == 0 || i + n > text.size()) return {};
  // The mask removes the length bits of the lead byte, and each further byte adds six bits. For E2
  // 82 AC the value goes 0x2, 0x82, 0x20AC.
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The least value that needs n bytes. E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

// `prefix`, `value` in upper-case hexadecimal of at least `digits` digits,
// `suffix`.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits, const char* suffix = "") {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Eight digits hold a 32-bit value, so `digits` must not exceed 8. They are produced lowest
  // first and read out backwards: 9 with two digits is stored as '9', '0' and appended as "09".
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  out += prefix;
  while (n > 0) out += buffer[--n];
  out += suffix;
}

// Calls plain(piece) for every run of characters kept as they are and
// escaped(cp) or invalid(byte) for the others.
template <class Plain, class Escaped, class Invalid>
void Walk(std::string_view text, Plain&& plain, Escaped&& escaped, Invalid&& invalid) {
  // The start of the kept characters not yet passed on. They are handed over in one piece when
  // something to escape follows, or at the end.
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
    if (run < i) plain(text.substr(run, i - run));
    if (d.length == 0) {
      invalid(c);
      // Only one byte is skipped, so the next gets its own chance: in C3 41 the C3 is invalid, but
      // the A after it is kept.
      ++i;
    } else {
      escaped(d.cp);
      i += d.length;
    }
    run = i;
  }
  if (run < text.size()) plain(text.substr(run));
}

// Calls f(line) for each line of `text` and f("\n") between them.
template <class F>
void ByLine(std::string_view text, F&& f) {
  // Empty text gives one empty line, and "a\n" gives "a", the break and an empty last line, so no
  // break is lost.
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    f(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin), false);
    if (end == std::string_view::npos) return;
    f(std::string_view("\n"), true);
    begin = end + 1;
  }
}

std::string MarkupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ByLine(text, [&](std::string_view line, bool is_break) {
    if (is_break) {
      out += '\n';
      return;
    }
    for (char c : Printable(line)) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          // The numeric form is understood by both XML and HTML.
          out += "&#39;";
          break;
        default:
          out += c;
      }
    }
  });
  return out;
}

}  // namespace

bool ShownEscaped(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0, DEL, C1
  if (cp < 0xAD) return false;
  // The mask ignores the plane, so 0x1FFFE and 0x1FFFF match just as 0xFFFE and 0xFFFF do.
  if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return true;  // noncharacters
  // Format controls and separators.
  static constexpr struct {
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

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Walk(
      text, [&](std::string_view piece) { out.append(piece); },
      [&](char32_t cp) { AppendHex(out, "\\u{", static_cast<unsigned>(cp), 2, "}"); },
      [&](unsigned char byte) { AppendHex(out, "\\x", byte, 2); });
  return out;
}

std::string QuotedPrintable(std::string_view text) {
  // The text's own quotes and backslashes first, so that those of the escapes
  // stay single.
  std::string quoted;
  quoted.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "\"" + Printable(quoted) + "\"";
}

std::string XmlEscaped(std::string_view text) { return MarkupEscaped(text); }

std::string HtmlEscaped(std::string_view text) { return MarkupEscaped(text); }

std::string UrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An empty path stays empty; "a b" becomes "./a%20b".
  std::string out = path.empty() || path.front() == '/' ? "" : "./";
  // "//" would begin a host's name: a path has one slash at its root.
  while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.remove_prefix(1);
  out.reserve(out.size() + path.size());
  for (const char c : path) {
    // The unsigned value is needed for the table index, as a plain char may be negative. A percent
    // sign is encoded too, so "%20" in a path becomes "%2520".
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (kept)
      out += c;
    else
      out.append({'%', kHex[byte >> 4], kHex[byte & 15]});
  }
  return out;
}

std::string DotEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ByLine(text, [&](std::string_view line, bool is_break) {
    if (is_break) {
      out += "\\n";
      return;
    }
    for (char c : Printable(line)) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '&')
        out += "&amp;";
      else
        out += c;
    }
  });
  return out;
}

// Characters that need no escape stay as UTF-8. JSON has no notation for a raw byte, so each
// invalid one is replaced by U+FFFD, and the original byte can't be recovered.
std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  auto unit = [&](unsigned u) { AppendHex(out, "\\u", u, 4); };
  Walk(
      text,
      [&](std::string_view piece) {
        for (char c : piece) {
          if (c == '"' || c == '\\') out += '\\';
          out += c;
        }
      },
      [&](char32_t cp) {
        switch (cp) {
          case '\b':
            out += "\\b";
            return;
          case '\f':
            out += "\\f";
            return;
          case '\n':
            out += "\\n";
            return;
          case '\r':
            out += "\\r";
            return;
          case '\t':
            out += "\\t";
            return;
        }
        if (cp < 0x10000) return unit(static_cast<unsigned>(cp));
        const char32_t v = cp - 0x10000;
        unit(static_cast<unsigned>(0xD800 + (v >> 10)));
        unit(static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      },
      [&](unsigned char) { out += "\xEF\xBF\xBD"; });
  return out + "\"";
}

}  // namespace lucompat
