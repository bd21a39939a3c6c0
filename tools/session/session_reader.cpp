#include "session_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "json_locate.h"
#include "session_rules.h"
#include "session_sinks.h"

namespace lucompat {

namespace {

using namespace detail;

// Deeper than any valid file (the deepest is /objects/R/children/0); stops
// hostile nesting early.
constexpr std::size_t kMaxDepth = 32;

// Reads the document from the parser's events. Outside the top-level
// "objects" it builds json like nlohmann's own DOM parser, but refuses
// duplicate keys and deep nesting and knows, when the parser fails, where it
// was. The entries of "objects" are never trees: each is read into one
// reused record and handed to the checker once read, so a large file costs
// neither a tree in memory nor one per object.
// Empties `value` without allocating: json's own destructor moves the
// elements of an array or object into a vector of their size first, which
// fails when memory has run out, and a failure there, while an allocation
// failure unwinds, ends the program. The last element of the deepest
// container is destroyed first, once it holds nothing itself; the reader
// keeps nesting shallow, so the walk down is short.
void DestroyWithoutAllocating(json& value) {
  while (value.is_structured() && !value.empty()) {
    json* parent = &value;
    for (;;) {
      json& last = parent->is_array() ? parent->back() : std::prev(parent->get_ref<json::object_t&>().end())->second;
      if (last.is_structured() && !last.empty()) {
        parent = &last;
        continue;
      }
      if (parent->is_array())
        parent->get_ref<json::array_t&>().pop_back();
      else
        parent->get_ref<json::object_t&>().erase(std::prev(parent->get_ref<json::object_t&>().end()));
      break;
    }
  }
}

class DocumentReader {
 public:
  // `lasting`: the strings the parser hands over outlive the judging of the
  // document (those of a simdjson document), rather than being views of a
  // buffer it reuses, which the reader copies.
  // `text`: the bytes being parsed, for the places of errors.
  DocumentReader(Checker& checker, bool lasting, std::string_view text)
      : _checker(checker), _entry(lasting ? nullptr : &_pool), _text(text) {}
  ~DocumentReader() { DestroyWithoutAllocating(root); }
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  json root;
  std::optional<LoadError> error;

  bool null() {
    if (Level* top = Top()) {
      if (top->mode == Mode::Entry) {
        EntryValue(*top).tag = Tag::Null;
        return true;
      }
      if (top->mode == Mode::Links) {
        ++top->count;
        _entry.Last().value.links.emplace_back();
        return true;
      }
    }
    return Value(json(nullptr));
  }
  bool boolean(bool value) { return Scalar(value, Tag::Boolean, &FieldValue::boolean); }
  bool number_integer(json::number_integer_t value) {
    return Scalar(std::int64_t{value}, Tag::Integer, &FieldValue::integer);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return Scalar(std::uint64_t{value}, Tag::Unsigned, &FieldValue::unsigned_integer);
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return Scalar(double{value}, Tag::Float, &FieldValue::number);
  }
  // Strings and keys come as views of the parser's buffer or of the text.
  bool string(std::string_view value) {
    if (Level* top = Top()) {
      if (top->mode == Mode::Entry) {
        FieldValue& v = EntryValue(*top);
        v.tag = Tag::String;
        v.text = _entry.Keep(value);
        return true;
      }
      if (top->mode == Mode::Links) {
        ++top->count;
        _entry.Last().value.links.push_back(_entry.Keep(value));
        return true;
      }
    }
    return Value(json(std::string(value)));
  }
  bool binary(json::binary_t&) { return Fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return Open(json::value_t::object); }
  bool start_array(std::size_t) { return Open(json::value_t::array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string_view name) {
    Level& top = _stack.back();
    top.has_key = true;
    if (top.mode == Mode::Entry) return _entry.AddField(name) || Fail("duplicate key");
    top.key.assign(name);
    if (top.streams) {
      _checker.Expect(name);  // its place in the index is wanted when the entry ends
      return true;
    }
    return !top.node->contains(top.key) || Fail("duplicate key");
  }

  // "…; last read: 'TOKEN'; expected …" with a long token shortened.
  static std::string ShortenLastRead(std::string message) {
    static constexpr std::string_view kLastRead = "last read: '";
    const std::size_t from = message.find(kLastRead);
    if (from == std::string::npos) return message;
    const std::size_t start = from + kLastRead.size();
    std::size_t end = message.rfind("'; expected ");
    if (end == std::string::npos || end < start) end = message.size() - (message.back() == '\'' ? 1 : 0);
    if (end < start) return message;
    return message.substr(0, start) + hostsim::Shortened(std::string_view(message).substr(start, end - start)) +
           message.substr(end);
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    LoadError e;
    e.pointer = Pointer();
    std::string what = ex.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..."
    std::size_t at = what.find(" at line ");
    unsigned long line = 0, column = 0;
    int used = 0;
    if (at != std::string::npos &&
        std::sscanf(what.c_str() + at, " at line %lu, column %lu: %n", &line, &column, &used) == 2 && used > 0) {
      e.line = line;
      e.column = column;
      e.message = ShortenLastRead(what.substr(at + static_cast<std::size_t>(used)));
    } else {
      // Errors found after the lexer (a number out of a double's range) come
      // without a place; the byte count read gives it.
      std::size_t bracket = what.find("] ");
      e.message = bracket == std::string::npos ? what : what.substr(bracket + 2);
      if (position <= _text.size()) {
        const std::string_view read = _text.substr(0, position);
        e.line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
        const std::size_t newline = read.rfind('\n');
        e.column = newline == std::string_view::npos ? position : position - newline - 1;
      }
    }
    error = std::move(e);
    return false;
  }

 private:
  using Tag = FieldValue::Tag;

  enum class Mode : std::uint8_t {
    Json,   // values go into `node`
    Entry,  // an entry of "objects": values are fields of `_entry`
    Links,  // an array in a field of `_entry`, ids and nulls so far
  };

  struct Level {
    Mode mode = Mode::Json;
    bool array = false;
    bool has_key = false;
    bool streams = false;   // the top-level "objects"
    std::size_t count = 0;  // an array's elements so far
    json* node = nullptr;   // Json mode
    std::string key;        // an object's current key, except in Entry mode (its last field's)
  };

  Level* Top() { return _stack.empty() ? nullptr : &_stack.back(); }

  // The value of the entry's field being read.
  FieldValue& EntryValue(Level& top) {
    top.has_key = false;
    return _entry.Last().value;
  }

  // Puts `value` where the parser is; a container keeps its key for the
  // paths of errors inside it.
  json* Place(json&& value, bool container) {
    if (_stack.empty()) {
      root = std::move(value);
      return &root;
    }
    Level& top = _stack.back();
    top.has_key = false;
    if (top.streams) {
      _other_entry = std::move(value);
      if (!container) _checker.ObjectBody(top.key, _other_entry);
      return &_other_entry;
    }
    if (top.mode == Mode::Entry) {
      FieldValue& v = _entry.Last().value;
      v.tag = Tag::Json;
      v.other = std::move(value);
      return &v.other;
    }
    if (top.mode == Mode::Links) ToJson(top);
    if (top.array) {
      ++top.count;
      top.node->push_back(std::move(value));
      return &top.node->back();
    }
    auto& object = top.node->get_ref<json::object_t&>();
    auto it = container ? object.emplace(top.key, std::move(value)).first
                        : object.emplace(std::move(top.key), std::move(value)).first;
    return &it->second;
  }

  // An array of a field that turns out to hold more than ids and nulls
  // becomes json, for the checks to describe.
  void ToJson(Level& top) {
    FieldValue& v = _entry.Last().value;
    json array(json::value_t::array);
    auto& items = array.get_ref<json::array_t&>();
    items.reserve(v.links.size() + 1);
    for (LinkView link : v.links) items.push_back(IsNull(link) ? json(nullptr) : json(std::string(link)));
    v.links.clear();
    v.other = std::move(array);
    v.tag = Tag::Json;
    top.mode = Mode::Json;
    top.node = &v.other;
  }

  // A scalar: into the entry's field when an entry is being read, else as
  // json.
  template <class T>
  bool Scalar(T value, Tag tag, T FieldValue::*field) {
    if (Level* top = Top(); top && top->mode == Mode::Entry) {
      FieldValue& v = EntryValue(*top);
      v.tag = tag;
      v.*field = value;
      return true;
    }
    return Value(json(value));
  }
  bool Value(json&& value) {
    Place(std::move(value), false);
    return true;
  }

  bool Open(json::value_t type) {
    if (_stack.size() >= kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    bool array = type == json::value_t::array;
    if (Level* top = Top()) {
      if (top->streams && !array) {
        top->has_key = false;
        _entry.Clear();
        Push(Mode::Entry, false, false, nullptr);
        return true;
      }
      if (top->mode == Mode::Entry && array) {
        FieldValue& v = EntryValue(*top);
        v.tag = Tag::Links;
        v.links.clear();
        Push(Mode::Links, true, false, nullptr);
        return true;
      }
    }
    bool streams = !array && _stack.size() == 1 && !_stack[0].array && _stack[0].key == "objects";
    json* node = Place(json(type), true);
    Push(Mode::Json, array, streams, node);
    return true;
  }

  void Push(Mode mode, bool array, bool streams, json* node) {
    Level& level = _stack.emplace_back();
    level.mode = mode;
    level.array = array;
    level.streams = streams;
    level.node = node;
  }

  bool Close() {
    Mode mode = _stack.back().mode;
    _stack.pop_back();
    if (!_stack.empty() && _stack.back().streams) {
      if (mode == Mode::Entry) {
        _checker.ObjectEntry(_stack.back().key, _entry);
      } else {
        _checker.ObjectBody(_stack.back().key, _other_entry);
        _other_entry = json();
      }
    }
    return true;
  }

  bool Fail(std::string message) {
    error = LoadError{Pointer(), std::move(message), std::nullopt, std::nullopt};
    return false;
  }

  // The place of the value being read: every open container's current child.
  std::string Pointer() const {
    std::string pointer;
    for (std::size_t i = 0; i < _stack.size(); ++i) {
      const Level& level = _stack[i];
      bool innermost = i + 1 == _stack.size();
      if (level.array) {
        std::size_t index = level.count;
        if (!innermost && index > 0) --index;
        pointer += "/" + std::to_string(index);
      } else if (!innermost || level.has_key) {
        pointer += "/" + hostsim::JsonPointerToken(level.mode == Mode::Entry ? _entry.Last().key : level.key);
      }
    }
    return pointer;
  }

  Checker& _checker;
  std::vector<Level> _stack;
  StringPool _pool;    // copies of the strings, when the parser's do not last
  EntryRecord _entry;  // the entry of "objects" being read
  json _other_entry;   // an entry of "objects" that is not an object
  std::string_view _text;
};

// Hands the events of the document simdjson's on-demand parser walks to
// `handler`, in the order of the text, as nlohmann's SAX parser would for the
// same text; false as soon as the handler refuses one or the walk finds a
// fault of the text where it lies. The text is read as it is walked, without
// a document of its own (simdjson's DOM took four times the text), and the
// strings handed over last as long as the parser. A "-0" comes as the
// unsigned 0 (simdjson keeps no sign of an integer zero), which every reader
// of a number takes alike.
template <class Handler>
bool Replay(simdjson::ondemand::value value, Handler& handler) {
  using Type = simdjson::ondemand::json_type;
  Type type;
  if (value.type().get(type) != simdjson::SUCCESS) return false;
  switch (type) {
    case Type::object: {
      simdjson::ondemand::object object;
      if (value.get_object().get(object) != simdjson::SUCCESS || !handler.start_object(static_cast<std::size_t>(-1)))
        return false;
      for (auto item : object) {
        simdjson::ondemand::field field;
        std::string_view key;
        if (std::move(item).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS ||
            !handler.key(key) || !Replay(field.value(), handler))
          return false;
      }
      return handler.end_object();
    }
    case Type::array: {
      simdjson::ondemand::array array;
      if (value.get_array().get(array) != simdjson::SUCCESS || !handler.start_array(static_cast<std::size_t>(-1)))
        return false;
      for (auto item : array) {
        simdjson::ondemand::value element;
        if (std::move(item).get(element) != simdjson::SUCCESS || !Replay(element, handler)) return false;
      }
      return handler.end_array();
    }
    case Type::string: {
      std::string_view text;
      return value.get_string().get(text) == simdjson::SUCCESS && handler.string(text);
    }
    case Type::number: {
      simdjson::ondemand::number_type number_type;
      if (value.get_number_type().get(number_type) != simdjson::SUCCESS) return false;
      switch (number_type) {
        case simdjson::ondemand::number_type::signed_integer: {
          std::int64_t number = 0;
          if (value.get_int64().get(number) != simdjson::SUCCESS) return false;
          return number < 0 ? handler.number_integer(number)
                            : handler.number_unsigned(static_cast<std::uint64_t>(number));
        }
        case simdjson::ondemand::number_type::unsigned_integer: {
          std::uint64_t number = 0;
          return value.get_uint64().get(number) == simdjson::SUCCESS && handler.number_unsigned(number);
        }
        case simdjson::ondemand::number_type::floating_point_number: {
          double number = 0;
          return value.get_double().get(number) == simdjson::SUCCESS && handler.number_float(number, std::string());
        }
      }
      return false;
    }
    case Type::boolean: {
      bool truth = false;
      return value.get_bool().get(truth) == simdjson::SUCCESS && handler.boolean(truth);
    }
    case Type::null: {
      bool null = false;
      return value.is_null().get(null) == simdjson::SUCCESS && null && handler.null();
    }
  }
  return false;
}

// One parser per thread for a run of many files, so that each file does not
// make its buffers anew; after a document larger than this its buffers are
// given back, so that a large file's are not held while its session is
// built and checked.
constexpr std::size_t kKeptParserCapacity = std::size_t{1} << 20;

class ThreadParser {
 public:
  ThreadParser() : _parser(Kept()) {}
  ~ThreadParser() {
    if (_parser.capacity() > kKeptParserCapacity) _parser = simdjson::ondemand::parser();
  }
  ThreadParser(const ThreadParser&) = delete;
  ThreadParser& operator=(const ThreadParser&) = delete;
  simdjson::ondemand::parser& get() { return _parser; }

 private:
  static simdjson::ondemand::parser& Kept() {
    thread_local simdjson::ondemand::parser parser;
    return parser;
  }
  simdjson::ondemand::parser& _parser;
};

// Hands the document simdjson walks in `bytes` to `reader`, the whole text
// (nothing may follow the document); false when simdjson or the reader
// refuses it. The strings handed over last as long as `parser`.
bool ReplayText(ThreadParser& parser, std::string_view bytes, bool padded, DocumentReader& reader) {
  std::optional<simdjson::padded_string> copy;
  if (!padded) copy.emplace(bytes);
  simdjson::ondemand::document document;
  simdjson::ondemand::value root;
  const char* at_end = nullptr;
  return (copy ? parser.get().iterate(*copy)
               : parser.get().iterate(bytes.data(), bytes.size(), bytes.size() + simdjson::SIMDJSON_PADDING))
                 .get(document) == simdjson::SUCCESS &&
         document.get_value().get(root) == simdjson::SUCCESS && Replay(root, reader) &&
         document.current_location().get(at_end) == simdjson::OUT_OF_BOUNDS;
}

// `padded`: at least simdjson::SIMDJSON_PADDING bytes can be read past the end
// of `bytes`, and the parser reads them in place.
// Gives `e` the line and column of its pointer in the text: the value, or
// with `at_key` the key that names it.
void PlaceInText(std::string_view bytes, LoadError& e, bool at_key) {
  if (const std::optional<std::size_t> at = LocatePointer(bytes, e.pointer, at_key, e.message == "duplicate key")) {
    const TextPlace place = PlaceOf(bytes, *at);
    e.line = place.line;
    e.column = place.column;
  }
}

// What the sink holds once the rules have accepted the whole file.
SessionFile Finish(ModelSink& sink) { return sink.Finish(); }
ReadResult Finish(SessionSink& sink) {
  try {
    return sink.Finish();
  } catch (const hostsim::BuildError& e) {
    return LoadError{e.path, e.what(), std::nullopt, std::nullopt};
  }
}

// Parses `bytes` and judges every rule of the format as it goes, the objects
// accepted going to a `Sink` (session_sinks.h).
template <class Sink, class Result>
Result Parse(std::string_view bytes, bool padded) {
  // The parser takes a NUL byte for the end of the input; JSON allows none
  // outside an escape, so one is an error wherever it stands.
  if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    std::size_t line =
        1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    std::size_t line_start = bytes.rfind('\n', nul);
    std::size_t column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
    return LoadError{"", "a NUL byte is not allowed in JSON text", line, column};
  }
  // An object takes at least 20 bytes ("\"R1\":{\"kind\":\"other\"},"); most take
  // more, and the index grows when the guess is short.
  const std::size_t objects_guess = bytes.size() / 48;
  try {
    // simdjson reads any valid file fast; whatever it or the reader refuses,
    // nlohmann reads again from the start with a fresh checker, so that every
    // error is found and worded (line, column and place) by one parser.
    {
      ThreadParser parser;
      Sink sink;
      Checker checker(sink);
      checker.Reserve(objects_guess);
      DocumentReader reader(checker, true, bytes);
      if (ReplayText(parser, bytes, padded, reader)) {
        checker.Run(reader.root);
        return Finish(sink);
      }
    }
    Sink sink;
    Checker checker(sink);
    checker.Reserve(objects_guess);
    DocumentReader reader(checker, false, bytes);
    bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true, false);
    if (!parsed || reader.error) {
      if (reader.error) {
        // A refusal of the reader's own (a duplicate key, deep nesting) is
        // placed as the checker's are.
        LoadError& e = *reader.error;
        if (!e.line) PlaceInText(bytes, e, e.message == "duplicate key");
        return std::move(e);
      }
      return LoadError{"", "not a JSON document", std::nullopt, std::nullopt};
    }
    checker.Run(reader.root);
    return Finish(sink);
  } catch (Refusals& refusals) {
    // Each problem at its place in the text: the value, or the key of an
    // unknown one.
    std::vector<LoadError> errors;
    for (Refusal& r : refusals.kept) {
      LoadError e{std::move(r.pointer), std::move(r.message), std::nullopt, std::nullopt};
      PlaceInText(bytes, e, r.at_key);
      errors.push_back(std::move(e));
    }
    return Result(std::move(errors), refusals.total);
  }
}

// Whether the parser may read `text` in place: its spare room holds the
// padding past the end.
bool Padded(const std::string& text) { return text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING; }

// Reads the file at `path` and parses it; a file that cannot be read is an
// error too.
template <class Result>
Result ParseFile(const std::string& path, Result (*parse)(const std::string&)) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return LoadError{"", "is a directory", std::nullopt, std::nullopt};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LoadError{"", "cannot be read", std::nullopt, std::nullopt};
  std::string bytes;
  const bool read_all = ReadUpToNul(fd, bytes);
  close(fd);
  if (!read_all) return LoadError{"", "cannot be read", std::nullopt, std::nullopt};
  return parse(bytes);
}

}  // namespace

ReadResult ReadSession(std::string_view bytes) { return Parse<SessionSink, ReadResult>(bytes, false); }

ReadResult ReadSessionText(const std::string& text) { return Parse<SessionSink, ReadResult>(text, Padded(text)); }

ReadResult ReadSessionFile(const std::string& path) { return ParseFile<ReadResult>(path, ReadSessionText); }

LoadResult ParseSessionFile(std::string_view bytes) { return Parse<ModelSink, LoadResult>(bytes, false); }

LoadResult ParseSessionText(const std::string& text) { return Parse<ModelSink, LoadResult>(text, Padded(text)); }

bool ReadUpToNul(int fd, std::string& bytes) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(bytes.size() + static_cast<std::size_t>(info.st_size) + simdjson::SIMDJSON_PADDING);
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (std::memchr(buffer, '\0', static_cast<std::size_t>(n))) return true;
  }
}

LoadResult LoadSessionFile(const std::string& path) { return ParseFile<LoadResult>(path, ParseSessionText); }

}  // namespace lucompat
