/*
 * Turns text into forms that terminals, markup, DOT, JSON and links can carry, as strings built on
 * the appending templates of the escape rule. Markup and DOT split the text at line feeds, pass
 * each line through Printable and then quote the result, while QuotedPrintable quotes first. JSON
 * is left wholly to the rule, and UrlPath needs no Printable because percent-encoding leaves only
 * ASCII. The functions share no state.
 */
#include "escape.h"

#include <algorithm>

#include "escape_rule.h"

namespace lucompat {

namespace {

using escape_rule::ForEachLine;

std::string MarkupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachLine(text, [&](std::string_view line, bool is_break) {
    if (is_break) {
      out += '\n';
      return;
    }
    for (char c : Printable(line)) {
      // Each character is replaced once, in a single pass, so the "&" of a reference just written
      // is not escaped again.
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
          // The numeric form is read by XML and HTML alike; "&apos;" is not defined in HTML 4.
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

bool ShownEscaped(char32_t cp) { return escape_rule::ShownEscaped(cp); }

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_rule::AppendPrintable(out, text);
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
  // An empty path stays empty, while "a:b" becomes "./a%3Ab".
  std::string out = path.empty() || path.front() == '/' ? "" : "./";
  // "//" would begin a host's name: a path has one slash at its root.
  while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.remove_prefix(1);
  out.reserve(out.size() + path.size());
  for (const char c : path) {
    // A negative char would index kHex out of bounds; as an unsigned byte, C3 gives "%C3".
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

void AppendDotEscaped(std::string& out, std::string_view text) {
  auto quoted = [&out](std::string_view printable) {
    for (char c : printable) {
      // Backslashes written by Printable are doubled too, so that a label shows the escape as
      // text.
      if (c == '"' || c == '\\') out += '\\';
      if (c == '&')
        out += "&amp;";
      else
        out += c;
    }
  };
  ForEachLine(text, [&](std::string_view line, bool is_break) {
    if (is_break) {
      // Appended directly, since quoted would double the backslash and the label would show it
      // instead of breaking.
      out += "\\n";
      return;
    }
    // Printable keeps a line of printable ASCII as it is.
    const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (ascii)
      quoted(line);
    else
      quoted(Printable(line));
  });
}

std::string DotEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendDotEscaped(out, text);
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  escape_rule::AppendJsonQuoted(out, text);
  return out;
}

}  // namespace lucompat
