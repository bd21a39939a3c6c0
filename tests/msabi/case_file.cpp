/*
 * Turns cases into a token stream and back through one family of overloaded templates, run with
 * either a Writer or a Reader as `A`. Field handles scalars, strings and containers, and passes
 * structs on to Fields, which visits their members in a fixed order; that order is the file
 * format, so moving or adding a member makes older files unreadable. The Reader keeps its first
 * error and jumps to the end of the text, so the templates run on without error returns and
 * ReadCases checks once at the end.
 */
#include "case_file.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <type_traits>

namespace lucompat_msabi {

using lucompat_property::Fault;
using lucompat_property::ObjectSpec;
using lucompat_property::SessionSpec;

namespace {

class Writer {
 public:
  static constexpr bool kReading = false;
  void Int(std::int64_t value) { _out += std::to_string(value) + ' '; }
  // The length counts bytes, so blanks and newlines inside the text need no escaping: "ab c"
  // becomes "4:ab c" and a closing blank.
  void Text(const std::string& text) {
    _out += std::to_string(text.size()) + ':';
    _out += text;
    _out += ' ';
  }
  void Absent() { _out += "- "; }
  // Only absence leaves a mark; a present value is recognised by its own first token.
  bool Present(bool present) {
    if (!present) Absent();
    return present;
  }
  void Count(std::size_t& n) { Int(static_cast<std::int64_t>(n)); }
  void Newline() { _out += '\n'; }
  bool ok() const { return true; }
  std::string& out() { return _out; }

 private:
  std::string _out;
};

class Reader {
 public:
  static constexpr bool kReading = true;
  explicit Reader(std::string_view text) : _text(text) {}
  // Parses with from_chars, which leaves `value` as it was when no number is found or it doesn't
  // fit 64 bits.
  void Int(std::int64_t& value) {
    SkipBlanks();
    const char* begin = _text.data() + _at;
    const auto [end, ec] = std::from_chars(begin, _text.data() + _text.size(), value);
    if (ec != std::errc() || end == begin) return Fail("an integer");
    _at += static_cast<std::size_t>(end - begin);
  }
  void Text(std::string& text) {
    std::int64_t length = 0;
    Int(length);
    // The order matters: `_at` must be below the size before the subtraction, or it would wrap,
    // and a negative length must be ruled out before the cast. For "4:ab c", Int stops at offset
    // 1, the bytes are taken from offset 2 and `_at` ends at 6.
    if (!ok() || length < 0 || _at >= _text.size() || _text[_at] != ':' ||
        _text.size() - _at - 1 < static_cast<std::size_t>(length))
      return Fail("a string");
    text.assign(_text.substr(_at + 1, static_cast<std::size_t>(length)));
    _at += 1 + static_cast<std::size_t>(length);
  }
  bool Present(bool) {
    SkipBlanks();
    // A "-" counts as absent only before a blank or the end; in "-5" it belongs to a number and is
    // left for Int. After a failure the result is false, so optionals are reset.
    if (_at < _text.size() && _text[_at] == '-' && (_at + 1 == _text.size() || _text[_at + 1] == ' ')) {
      ++_at;
      return false;
    }
    return ok();
  }
  void Count(std::size_t& n) {
    std::int64_t value = 0;
    Int(value);
    // Bounding the count by the text's length keeps a corrupt number from causing a huge resize.
    if (value < 0 || static_cast<std::uint64_t>(value) > _text.size()) return Fail("a count");
    n = static_cast<std::size_t>(value);
  }
  // Nothing to consume here: SkipBlanks passes over newlines before the next token.
  void Newline() {}
  bool ok() const { return _error.empty(); }
  bool AtEnd() {
    SkipBlanks();
    return _at == _text.size();
  }
  const std::string& error() const { return _error; }

 private:
  void SkipBlanks() {
    while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\n')) ++_at;
  }
  // The message takes the offset before `_at` moves to the end, where later reads find nothing and
  // can't replace the first error.
  void Fail(const char* what) {
    if (_error.empty()) _error = "expected " + std::string(what) + " at byte " + std::to_string(_at);
    _at = _text.size();
  }
  std::string_view _text;
  std::size_t _at = 0;
  std::string _error;
};

// One field list for both directions: `A` writes what it is given or reads
// into it; `T` is the value, const when writing.
template <class A, class T>
void Field(A& a, T& value) {
  using V = std::remove_const_t<T>;
  if constexpr (std::is_same_v<V, std::string>) {
    a.Text(value);
  } else if constexpr (std::is_same_v<V, bool> || std::is_enum_v<V> || std::is_integral_v<V>) {
    std::int64_t n = static_cast<std::int64_t>(value);
    a.Int(n);
    if constexpr (A::kReading) value = static_cast<V>(n);
  } else {
    // Fields is declared further down; the call depends on the template arguments, so it is found
    // through the namespace of `A` at instantiation.
    Fields(a, value);
  }
}

template <class A, class T>
void Field(A& a, std::optional<T>& value) {
  if (!a.Present(value.has_value())) {
    if constexpr (A::kReading) value.reset();
    return;
  }
  if constexpr (A::kReading) value.emplace();
  Field(a, *value);
}
template <class A, class T>
void Field(A& a, const std::optional<T>& value) {
  if (a.Present(value.has_value())) Field(a, *value);
}

template <class A, class T>
void Field(A& a, std::vector<T>& items) {
  std::size_t n = items.size();
  a.Count(n);
  // After a failed count the vector is emptied, so no items are read.
  if constexpr (A::kReading) items.resize(a.ok() ? n : 0);
  for (T& item : items) Field(a, item);
}
template <class A, class T>
void Field(A& a, const std::vector<T>& items) {
  std::size_t n = items.size();
  a.Count(n);
  for (const T& item : items) Field(a, item);
}

template <class A, class K, class V>
void Field(A& a, std::pair<K, V>& pair) {
  Field(a, pair.first);
  Field(a, pair.second);
}
template <class A, class K, class V>
void Field(A& a, const std::pair<K, V>& pair) {
  Field(a, pair.first);
  Field(a, pair.second);
}

template <class A>
void Field(A& a, std::map<std::string, std::string>& map) {
  // Map keys are const and can't be read into, so the entries pass through a vector of pairs with
  // writable keys.
  std::vector<std::pair<std::string, std::string>> items(map.begin(), map.end());
  Field(a, items);
  if constexpr (A::kReading) map = {items.begin(), items.end()};
}
template <class A>
void Field(A& a, const std::map<std::string, std::string>& map) {
  Field(a, std::vector<std::pair<std::string, std::string>>(map.begin(), map.end()));
}

// The requires clauses keep the Fields overloads apart, and dropping const lets one list serve
// both directions.
template <class A, class F>
void Fields(A& a, F& fault) requires std::is_same_v<std::remove_const_t<F>, Fault> {
  Field(a, fault.op);
  Field(a, fault.result);
}

template <class A, class O>
void Fields(A& a, O& o) requires std::is_same_v<std::remove_const_t<O>, ObjectSpec> {
  Field(a, o.id);
  Field(a, o.kind);
  Field(a, o.type);
  Field(a, o.no_identificator);
  Field(a, o.status);
  Field(a, o.status_unwritten);
  Field(a, o.bsf);
  Field(a, o.workspace);
  Field(a, o.extension);
  Field(a, o.children);
  Field(a, o.of);
  Field(a, o.instance);
  Field(a, o.reference);
  Field(a, o.publications);
  Field(a, o.opens);
  Field(a, o.faults);
  a.Newline();
}

template <class A, class H>
void Fields(A& a, H& host) requires std::is_same_v<std::remove_const_t<H>, hostsim::HostSettings> {
  Field(a, host.trace);
  Field(a, host.frame);
  Field(a, host.workshop);
  Field(a, host.save_scope);
  Field(a, host.process_any_minor);
  Field(a, host.dws_support);
  Field(a, host.env);
  Field(a, host.bsf_minors);
}

template <class A, class S>
void Fields(A& a, S& s) requires std::is_same_v<std::remove_const_t<S>, SessionSpec> {
  Field(a, s.types);
  a.Newline();
  Field(a, s.objects);
  Field(a, s.editor_roots);
  Field(a, s.ids);
  Field(a, s.rep_only);
  Field(a, s.host);
  Field(a, s.host_faults);
  Field(a, s.fail_call);
  Field(a, s.fail_call_persistent);
  Field(a, s.fail_call_result);
  Field(a, s.calls);
  Field(a, s.null_context);
  a.Newline();
}

template <class A, class C>
void Fields(A& a, C& c) requires std::is_same_v<std::remove_const_t<C>, Case> {
  Field(a, c.name);
  a.Newline();
  Field(a, c.spec);
  // When reading, `n` starts at 0 and Count replaces it. The loop is spelled out here so that each
  // outcome line gets a row of its own.
  std::size_t n = c.outcome.size();
  a.Count(n);
  a.Newline();
  if constexpr (A::kReading) c.outcome.resize(a.ok() ? n : 0);
  for (auto& line : c.outcome) {
    Field(a, line);
    a.Newline();
  }
}

}  // namespace

std::string WriteCases(const std::vector<Case>& cases) {
  Writer w;
  Field(w, cases);
  return std::move(w.out());
}

std::optional<std::vector<Case>> ReadCases(std::string_view text, std::string& error) {
  Reader r(text);
  std::vector<Case> cases;
  Field(r, cases);
  // AtEnd says something only while the reader is ok, since a failure also moves to the end. An
  // empty list is written as "0 " and reads back as no cases, while empty text is an error.
  if (r.ok() && !r.AtEnd()) {
    error = "bytes after the last case";
    return std::nullopt;
  }
  if (!r.ok()) {
    error = r.error();
    return std::nullopt;
  }
  return cases;
}

}  // namespace lucompat_msabi
