/*
 * Finds byte offsets by scanning the raw text from its start on each lookup, so no document tree
 * is built and the offsets fit the original bytes. A pointer is taken token by token: the cursor
 * stands on a container, skips the members or elements before the wanted one, and stops at its
 * value, which the next token then enters. Looking up a top-level member runs that walk twice, for
 * key and value, then skips the value to find its end. No state outlasts a call.
 */
#include "json_locate.h"

#include <string>

namespace lucompat {

namespace {

// A cursor over JSON text that skips values without building them.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : _text(text) {}

  // Public because the pointer walk steps over punctuation itself and jumps back to a value it has
  // already passed.
  std::size_t at = 0;

  bool Ok() const { return at <= _text.size(); }
  // The '\0' past the end equals none of the characters callers test for, so they need no bounds
  // check of their own.
  char Peek() const { return at < _text.size() ? _text[at] : '\0'; }

  void Blanks() {
    while (at < _text.size() && (_text[at] == ' ' || _text[at] == '\t' || _text[at] == '\n' || _text[at] == '\r')) ++at;
  }

  // A string at `at` (its opening quote), decoded; nullopt when it is none.
  std::optional<std::string> String() {
    if (Peek() != '"') return std::nullopt;
    std::string out;
    for (++at; at < _text.size(); ++at) {
      const char c = _text[at];
      if (c == '"') {
        ++at;
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at >= _text.size()) return std::nullopt;
      switch (_text[at]) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (!Hex(code)) return std::nullopt;
          // Hex leaves the cursor on the last digit, so a second escape of a surrogate pair starts
          // one byte on. D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          if (code >= 0xD800 && code < 0xDC00 && at + 2 < _text.size() && _text[at + 1] == '\\' &&
              _text[at + 2] == 'u') {
            at += 2;
            unsigned low = 0;
            if (!Hex(low)) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          Utf8(code, out);
          break;
        }
        default:
          // A quote, backslash or slash stands for itself after the backslash.
          out += _text[at];
      }
    }
    return std::nullopt;
  }

  // Skips the value at `at`; false when there is none.
  bool Skip(int depth = 0) {
    // Bounds the recursion, and with it the stack: a value nested more than 64 levels below the
    // one being skipped makes the whole skip fail.
    if (depth > 64) return false;
    Blanks();
    const char c = Peek();
    if (c == '"') return String().has_value();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at;
      Blanks();
      if (Peek() == close) {
        ++at;
        return true;
      }
      for (;;) {
        if (c == '{') {
          Blanks();
          if (!String()) return false;
          Blanks();
          if (Peek() != ':') return false;
          ++at;
        }
        if (!Skip(depth + 1)) return false;
        Blanks();
        if (Peek() == ',') {
          ++at;
          continue;
        }
        if (Peek() != close) return false;
        ++at;
        return true;
      }
    }
    // A number, true, false or null runs up to the next delimiter and its spelling is not checked.
    // An empty run means the value is missing, as after the comma in "[1,]".
    const std::size_t from = at;
    while (at < _text.size() && std::string_view(",]} \t\r\n").find(_text[at]) == std::string_view::npos) ++at;
    return at > from;
  }

 private:
  // Starts on the 'u' and ends on the fourth digit, leaving the loop in String to step past it.
  bool Hex(unsigned& code) {
    if (at + 4 >= _text.size()) return false;
    for (int k = 0; k < 4; ++k) {
      const char h = _text[++at];
      code = code * 16 + static_cast<unsigned>(h >= '0' && h <= '9'   ? h - '0'
                                               : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                               : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                      : 0);
    }
    return true;
  }
  // Appends one to four bytes by the size of the code: 0x20AC takes the third branch and becomes
  // E2 82 AC.
  static void Utf8(unsigned code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view _text;
};

// A pointer's token unescaped ("~1" is "/", "~0" is "~").
std::string Token(std::string_view raw) {
  std::string out;
  // One pass from left to right keeps "~01" as "~1"; replacing "~0" first and "~1" afterwards
  // would turn it into "/".
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
      out += raw[++i] == '0' ? '~' : '/';
      continue;
    }
    out += raw[i];
  }
  return out;
}

}  // namespace

std::optional<std::size_t> LocatePointer(std::string_view text, std::string_view pointer, bool key, bool last) {
  Scanner s(text);
  s.Blanks();
  // With an empty pointer, a request for the key gets the start of the document.
  std::size_t key_at = s.at;
  while (!pointer.empty()) {
    if (pointer[0] != '/') return std::nullopt;
    std::size_t end = pointer.find('/', 1);
    if (end == std::string_view::npos) end = pointer.size();
    const std::string token = Token(pointer.substr(1, end - 1));
    pointer.remove_prefix(end);
    s.Blanks();
    if (s.Peek() == '{') {
      ++s.at;
      std::optional<std::size_t> found;  // the value's place
      // The current token is already cut off, so an empty pointer here means it is the final one.
      // Keys on the way there match at their first occurrence.
      const bool to_the_end = last && pointer.empty();
      for (;;) {
        s.Blanks();
        if (s.Peek() == '}') break;
        const std::size_t here = s.at;
        std::optional<std::string> name = s.String();
        if (!name) return std::nullopt;
        s.Blanks();
        if (s.Peek() != ':') return std::nullopt;
        ++s.at;
        s.Blanks();
        if (*name == token) {
          key_at = here;
          found = s.at;
          if (!to_the_end) break;
        }
        if (!s.Skip()) return std::nullopt;
        s.Blanks();
        if (s.Peek() != ',') break;
        ++s.at;
      }
      if (!found) return std::nullopt;
      // When scanning went on for a later duplicate, the cursor is past the value and has to
      // return to it.
      s.at = *found;
    } else if (s.Peek() == '[') {
      std::size_t index = 0;
      for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      ++s.at;
      // Each skipped element must be followed by a comma, so index 2 in "[10, 20]" fails after the
      // 20.
      for (std::size_t k = 0; k < index; ++k) {
        if (!s.Skip()) return std::nullopt;
        s.Blanks();
        if (s.Peek() != ',') return std::nullopt;
        ++s.at;
      }
      s.Blanks();
      if (s.Peek() == ']') return std::nullopt;
      // An element has no key, so its own start is the answer when the key is asked for.
      key_at = s.at;
    } else {
      return std::nullopt;
    }
  }
  s.Blanks();
  return key ? key_at : s.at;
}

TextPlace PlaceOf(std::string_view text, std::size_t offset) {
  TextPlace place;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

std::string PointerToken(std::string_view key) {
  std::string escaped;
  for (char c : key) escaped += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return escaped;
}

std::optional<MemberSpan> TopLevelMember(std::string_view text, std::string_view key) {
  // Escaping keeps a key such as "a/b" one token instead of two levels.
  const std::string pointer = "/" + PointerToken(key);
  const std::optional<std::size_t> key_at = LocatePointer(text, pointer, true);
  const std::optional<std::size_t> value_at = LocatePointer(text, pointer);
  if (!key_at || !value_at) return std::nullopt;
  Scanner s(text);
  s.at = *value_at;
  if (!s.Skip()) return std::nullopt;
  // The end is one past the value's last byte: for key "a" in {"a": 1} the span is 1, 6, 7.
  return MemberSpan{*key_at, *value_at, s.at};
}

}  // namespace lucompat
