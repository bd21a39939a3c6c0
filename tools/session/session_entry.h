// The reader's record of one entry of /objects, shared by the reader that
// fills it and the checker that judges it. Internal to the loader.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "session_model.h"

namespace lucompat::detail {

using nlohmann::json;

// A number with a zero fraction (1.0, 1e3, -0.0) is an integer, as JSON
// Schema counts them.
inline bool IsIntegral(double number) { return std::isfinite(number) && std::trunc(number) == number; }

inline const char* JsonTypeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return IsIntegral(value.get<double>()) ? "an integer" : "a non-integer number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value of another type";
  }
}

// Copies of the strings a parser hands over when its own do not outlive the
// entry they belong to (nlohmann's SAX parser reuses one buffer): they last
// as long as the pool, which lasts until the document is judged, as
// simdjson's document does.
class StringPool {
 public:
  std::string_view Copy(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);
    if (text.size() > kBlock / 4) {
      char* own = _blocks.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
      std::memcpy(own, text.data(), text.size());
      return std::string_view(own, text.size());
    }
    if (_left < text.size()) {
      _next = _blocks.emplace_back(std::make_unique_for_overwrite<char[]>(kBlock)).get();
      _left = kBlock;
    }
    std::memcpy(_next, text.data(), text.size());
    const std::string_view kept(_next, text.size());
    _next += text.size();
    _left -= text.size();
    return kept;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _next = nullptr;
  std::size_t _left = 0;
};

/// An element of a list of links as read: a view of the id, or null (a view
/// without data). Views last until the document is judged.
using LinkView = std::string_view;
inline bool IsNull(LinkView link) { return link.data() == nullptr; }

// The value of one field of an object entry. Scalars and arrays of ids and
// nulls, which make up almost every file, are kept here directly; anything
// else (a nested object, an array holding other values) is a json value.
struct FieldValue {
  enum class Tag : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Links, Json };
  Tag tag = Tag::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double number = 0;
  std::string_view text;
  std::vector<LinkView> links;
  json other;

  // The same value as json, for the checks that read json (scalars only:
  // strings and lists are not copied).
  json Scalar() const {
    switch (tag) {
      case Tag::Boolean:
        return json(boolean);
      case Tag::Integer:
        return json(integer);
      case Tag::Unsigned:
        return json(unsigned_integer);
      case Tag::Float:
        return json(number);
      default:
        return json(nullptr);
    }
  }
};

inline const char* TypeName(const FieldValue& value) {
  switch (value.tag) {
    case FieldValue::Tag::Null:
      return "null";
    case FieldValue::Tag::Boolean:
      return "a boolean";
    case FieldValue::Tag::Integer:
    case FieldValue::Tag::Unsigned:
      return "an integer";
    case FieldValue::Tag::Float:
      return IsIntegral(value.number) ? "an integer" : "a non-integer number";
    case FieldValue::Tag::String:
      return "a string";
    case FieldValue::Tag::Links:
      return "an array";
    case FieldValue::Tag::Json:
      return JsonTypeName(value.other);
  }
  return "a value of another type";
}

struct Field {
  std::string_view key;
  FieldValue value;
};

// One entry of /objects as the parser hands it over, reused from entry to
// entry so that its buffers are allocated once. Its strings last until the
// document is judged.
class EntryRecord {
 public:
  // `pool`: where the strings handed over are copied to; null when they
  // last as they are.
  explicit EntryRecord(StringPool* pool) : _pool(pool) {}

  // A string handed over, made to last.
  std::string_view Keep(std::string_view text) {
    if (_pool) return _pool->Copy(text);
    return text.data() ? text : std::string_view("", 0);
  }

  // Forgets the fields of the previous entry.
  void Clear() {
    _used = 0;
    _keys.clear();
  }

  // A new field named `name`; false when the entry has one of that name
  // already (the field is added all the same, so that the place of the error
  // can name it).
  bool AddField(std::string_view name) {
    bool fresh = !Contains(name);
    if (_used == _fields.size()) _fields.emplace_back();
    Field& field = _fields[_used++];
    field.key = Keep(name);
    if (field.value.tag == FieldValue::Tag::Json) field.value.other = json();
    field.value.tag = FieldValue::Tag::Null;
    // An entry with many keys (only a broken one has) is looked up by hash.
    if (_used > kLinearKeys) {
      if (_keys.empty())
        for (std::size_t i = 0; i < _used; ++i) _keys.emplace(_fields[i].key);
      else
        _keys.emplace(field.key);
    }
    return fresh;
  }

  Field& Last() { return _fields[_used - 1]; }
  const Field& Last() const { return _fields[_used - 1]; }

  FieldValue* Find(std::string_view key) {
    for (std::size_t i = 0; i < _used; ++i)
      if (_fields[i].key == key) return &_fields[i].value;
    return nullptr;
  }

  // The fields in key order (bytes compared unsigned), the order in which
  // they are judged.
  const std::vector<std::uint32_t>& Sorted() {
    _order.resize(_used);
    for (std::size_t i = 0; i < _used; ++i) _order[i] = static_cast<std::uint32_t>(i);
    std::sort(_order.begin(), _order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return _fields[a].key < _fields[b].key; });
    return _order;
  }

  Field& At(std::uint32_t i) { return _fields[i]; }

 private:
  static constexpr std::size_t kLinearKeys = 16;

  bool Contains(std::string_view name) const {
    if (!_keys.empty()) return _keys.count(std::string(name)) != 0;
    for (std::size_t i = 0; i < _used; ++i)
      if (_fields[i].key == name) return true;
    return false;
  }

  std::vector<Field> _fields;
  std::size_t _used = 0;
  std::vector<std::uint32_t> _order;
  std::unordered_set<std::string> _keys;
  StringPool* _pool;
};

}  // namespace lucompat::detail
