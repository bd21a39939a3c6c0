#include "session_file.h"

#include <simdjson.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <type_traits>
#include <unordered_set>
#include "absl/container/flat_hash_map.h"

namespace lucompat {

namespace {

using nlohmann::json;

// Deeper than any valid file (the deepest is /objects/R/children/0); stops
// hostile nesting early.
constexpr std::size_t kMaxDepth = 32;

struct Refusal {
  std::string pointer;
  std::string message;
};

// A JSON pointer made only when an error needs it: a fixed prefix, then up
// to two keys (escaped) and an array index.
struct Where {
  Where(const std::string& full) : prefix(full) {}
  Where(const char* full) : prefix(full) {}
  Where(std::string_view start, std::string_view k1, std::string_view k2 = {}, int keys = 1)
      : prefix(start), key1(k1), key2(k2), key_count(keys) {}
  Where At(std::size_t i) const {
    Where w = *this;
    w.index = static_cast<long long>(i);
    return w;
  }
  Where Field(std::string_view k2) const { return Where(prefix, key1, k2, 2); }

  std::string str() const {
    std::string out(prefix);
    if (key_count >= 1) out += "/" + hostsim::JsonPointerToken(key1);
    if (key_count >= 2) out += "/" + hostsim::JsonPointerToken(key2);
    if (index >= 0) out += "/" + std::to_string(index);
    return out;
  }

  std::string_view prefix, key1, key2;
  int key_count = 0;
  long long index = -1;
};

// A number with a zero fraction (1.0, 1e3, -0.0) is an integer, as JSON
// Schema counts them.
bool IsIntegral(double number) { return std::isfinite(number) && std::trunc(number) == number; }

const char* JsonTypeName(const json& value) {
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

using hostsim::Quoted;

const char* const kBuiltinTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance",
                                     "PLMDMTDocument"};

bool IsBuiltinType(std::string_view name) {
  return std::find(std::begin(kBuiltinTypes), std::end(kBuiltinTypes), name) != std::end(kBuiltinTypes);
}

// A string of an object entry: a view when the parser's strings outlive the
// entry (simdjson keeps them as long as its document), else a copy of its own.
class Text {
 public:
  void Set(std::string_view text, bool lasting) {
    _owned = !lasting;
    if (lasting)
      _view = text;
    else
      _copy.assign(text);
  }
  std::string_view view() const { return _owned ? std::string_view(_copy) : _view; }

 private:
  std::string_view _view;
  std::string _copy;
  bool _owned = false;
};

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
  Text text;
  std::vector<Link> links;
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

const char* TypeName(const FieldValue& value) {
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
  Text key;
  FieldValue value;
};

// One entry of /objects as the parser hands it over, reused from entry to
// entry so that its buffers are allocated once.
class EntryRecord {
 public:
  // `lasting`: the strings handed over stay valid until the entry is judged.
  explicit EntryRecord(bool lasting) : _lasting(lasting) {}

  bool lasting() const { return _lasting; }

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
    field.key.Set(name, _lasting);
    if (field.value.tag == FieldValue::Tag::Json) field.value.other = json();
    field.value.tag = FieldValue::Tag::Null;
    // An entry with many keys (only a broken one has) is looked up by hash.
    if (_used > kLinearKeys) {
      if (_keys.empty())
        for (std::size_t i = 0; i < _used; ++i) _keys.emplace(_fields[i].key.view());
      else
        _keys.emplace(field.key.view());
    }
    return fresh;
  }

  Field& Last() { return _fields[_used - 1]; }
  const Field& Last() const { return _fields[_used - 1]; }

  FieldValue* Find(std::string_view key) {
    for (std::size_t i = 0; i < _used; ++i)
      if (_fields[i].key.view() == key) return &_fields[i].value;
    return nullptr;
  }

  // The fields in key order (bytes compared unsigned), the order in which
  // they are judged.
  const std::vector<std::uint32_t>& Sorted() {
    _order.resize(_used);
    for (std::size_t i = 0; i < _used; ++i) _order[i] = static_cast<std::uint32_t>(i);
    std::sort(_order.begin(), _order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return _fields[a].key.view() < _fields[b].key.view(); });
    return _order;
  }

  Field& At(std::uint32_t i) { return _fields[i]; }

 private:
  static constexpr std::size_t kLinearKeys = 16;

  bool Contains(std::string_view name) const {
    if (!_keys.empty()) return _keys.count(std::string(name)) != 0;
    for (std::size_t i = 0; i < _used; ++i)
      if (_fields[i].key.view() == name) return true;
    return false;
  }

  std::vector<Field> _fields;
  std::size_t _used = 0;
  std::vector<std::uint32_t> _order;
  std::unordered_set<std::string> _keys;
  bool _lasting;
};

class Checker {
 public:
  /// Judges the document; /objects has been handed over entry by entry.
  SessionFile Run(json& root) {
    if (!root.is_object()) Refuse("", std::string("the document must be an object, not ") + JsonTypeName(root));
    static const std::set<std::string_view> kTop = {"format",  "entry",  "rep_only", "host",  "types",
                                                    "objects", "editor", "ids",      "expect"};
    for (auto& [key, value] : root.items()) {
      (void)value;
      if (!kTop.count(key)) Refuse("/" + hostsim::JsonPointerToken(key), "unknown key");
    }
    auto format = root.find("format");
    if (format == root.end()) Refuse("", "missing key \"format\" (must be \"lucompat-session/1\")");
    if (!format->is_string() || format->get_ref<const std::string&>() != kSessionFormat)
      Refuse("/format", "must be \"lucompat-session/1\"");

    if (auto it = root.find("entry"); it != root.end()) {
      const std::string& entry = String(*it, "/entry");
      if (entry == "editor")
        _file.entry = hostsim::Entry::Editor;
      else if (entry == "ids")
        _file.entry = hostsim::Entry::Ids;
      else
        Refuse("/entry", "must be \"editor\" or \"ids\", not " + Quoted(entry));
    }
    if (auto it = root.find("rep_only"); it != root.end()) _file.rep_only = Bool(*it, "/rep_only");
    if (auto it = root.find("host"); it != root.end()) Host(*it);
    if (auto it = root.find("types"); it != root.end()) Types(*it);
    if (auto it = root.find("objects"); it != root.end()) {
      Object(*it, "/objects");
      if (_deferred) throw *_deferred;
    }
    if (auto it = root.find("editor"); it != root.end() && !it->is_null()) {
      if (!it->is_object()) Refuse("/editor", std::string("must be an object or null, not ") + JsonTypeName(*it));
      std::vector<Link> roots;
      for (auto& [key, value] : it->items()) {
        if (key != "roots") Refuse("/editor/" + hostsim::JsonPointerToken(key), "unknown key");
        roots = Links(value, "/editor/roots");
      }
      _file.editor = std::move(roots);
    }
    if (auto it = root.find("ids"); it != root.end()) {
      Array(*it, "/ids");
      json::array_t& ids = it->get_ref<json::array_t&>();
      _file.ids.reserve(ids.size());
      for (std::size_t i = 0; i < ids.size(); ++i) _file.ids.push_back(Take(ids[i], "/ids/" + std::to_string(i)));
    }
    if (auto it = root.find("expect"); it != root.end()) Expectations(*it);
    CheckLinks();
    _file.IndexTypes();
    return std::move(_file);
  }

  [[noreturn]] static void Refuse(const Where& where, std::string message) {
    throw Refusal{where.str(), std::move(message)};
  }
  [[noreturn]] static void WrongType(const json& value, const Where& pointer, const char* expected) {
    Refuse(pointer, std::string("must be ") + expected + ", not " + JsonTypeName(value));
  }

  static bool Bool(const json& value, const Where& pointer) {
    if (!value.is_boolean()) WrongType(value, pointer, "a boolean");
    return value.get<bool>();
  }
  static const std::string& String(const json& value, const Where& pointer) {
    if (!value.is_string()) WrongType(value, pointer, "a string");
    return value.get_ref<const std::string&>();
  }
  static std::string Take(json& value, const Where& pointer) {
    if (!value.is_string()) WrongType(value, pointer, "a string");
    return std::move(value.get_ref<std::string&>());
  }
  static const json::array_t& Array(const json& value, const Where& pointer) {
    if (!value.is_array()) WrongType(value, pointer, "an array");
    return value.get_ref<const json::array_t&>();
  }
  static void Object(const json& value, const Where& pointer) {
    if (!value.is_object()) WrongType(value, pointer, "an object");
  }
  // An integer within [lo, hi]; `what` names the range in the message.
  // Integers written with a fraction or an exponent count when the fraction
  // is zero; one beyond 64 bits comes as such a number too.
  static std::int64_t Integer(const json& value, const Where& pointer, std::int64_t lo, std::int64_t hi,
                              const char* what) {
    auto out_of_range = [&] { Refuse(pointer, std::string("out of range: must be ") + what); };
    if (value.is_number_float()) {
      const double number = value.get<double>();
      if (!IsIntegral(number)) WrongType(value, pointer, "an integer");
      // The bounds used are exact as doubles but for 2^63 - 1, which rounds up
      // to 2^63: that one is refused on its own.
      if (number < static_cast<double>(lo) || number > static_cast<double>(hi) || number >= 0x1p63) out_of_range();
      return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer()) WrongType(value, pointer, "an integer");
    if (value.is_number_unsigned()) {
      std::uint64_t u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(hi) || static_cast<std::int64_t>(u) < lo) out_of_range();
      return static_cast<std::int64_t>(u);
    }
    std::int64_t i = value.get<std::int64_t>();
    if (i < lo || i > hi) out_of_range();
    return i;
  }
  // An HRESULT: any 32-bit value, signed (-2147467259) or unsigned (2147500037).
  static HRESULT Hresult(const json& value, const Where& pointer) {
    std::int64_t v =
        Integer(value, pointer, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max(),
                "a 32-bit HRESULT (from -2147483648 to 4294967295)");
    return static_cast<HRESULT>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
  }
  static std::int32_t Int32(const json& value, const Where& pointer) {
    return static_cast<std::int32_t>(Integer(value, pointer, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max(), "a 32-bit signed integer"));
  }

  static hostsim::OpKey Operation(const json& value, const Where& pointer, bool host_wide) {
    return Operation(String(value, pointer), pointer, host_wide);
  }
  static hostsim::OpKey Operation(const std::string& name, const Where& pointer, bool host_wide) {
    std::optional<hostsim::OpKey> op = hostsim::ParseOpName(name);
    if (!op || !(hostsim::IsPerObjectOp(op->op) || hostsim::IsHostWideOp(op->op)))
      Refuse(pointer, "unknown operation " + Quoted(name));
    if (host_wide && !hostsim::IsHostWideOp(op->op))
      Refuse(pointer, Quoted(name) + " is an operation on an object, not a host-wide one");
    if (!host_wide && !hostsim::IsPerObjectOp(op->op))
      Refuse(pointer, Quoted(name) + " is a host-wide operation, not one on an object");
    return *op;
  }

  static void Faults(const json& fail, const json* results, const std::string& base, bool host_wide,
                     std::vector<hostsim::OpKey>& fail_out, std::vector<Injection>& results_out) {
    if (!fail.is_null()) FailList(fail, base, host_wide, fail_out);
    if (results) ResultMap(*results, base, host_wide, results_out);
  }
  static void FailList(const json& fail, const std::string& base, bool host_wide,
                       std::vector<hostsim::OpKey>& fail_out) {
    const json::array_t& ops = Array(fail, base + "/fail");
    for (std::size_t i = 0; i < ops.size(); ++i)
      fail_out.push_back(Operation(ops[i], base + "/fail/" + std::to_string(i), host_wide));
  }
  static void ResultMap(const json& results, const std::string& base, bool host_wide,
                        std::vector<Injection>& results_out) {
    Object(results, base + "/results");
    for (auto& [name, result] : results.items()) {
      std::string pointer = base + "/results/" + hostsim::JsonPointerToken(name);
      hostsim::OpKey op = Operation(json(name), pointer, host_wide);
      results_out.push_back(Injection{op, Hresult(result, pointer)});
    }
  }

  void Host(const json& host) {
    Object(host, "/host");
    hostsim::HostSettings& s = _file.host;
    const json* results = nullptr;
    json fail;
    for (auto& [key, value] : host.items()) {
      std::string pointer = "/host/" + hostsim::JsonPointerToken(key);
      if (key == "trace")
        s.trace = Bool(value, pointer);
      else if (key == "frame")
        s.frame = Bool(value, pointer);
      else if (key == "workshop")
        s.workshop = String(value, pointer);
      else if (key == "save_scope")
        s.save_scope = Bool(value, pointer);
      else if (key == "process_any_minor")
        s.process_any_minor = Bool(value, pointer);
      else if (key == "dws_support")
        s.dws_support = value.is_boolean() ? int(value.get<bool>()) : Int32(value, pointer);
      else if (key == "bsf_minors")
        s.bsf_minors = value.is_boolean()
                           ? int(value.get<bool>())
                           : static_cast<int>(Integer(value, pointer, 0, 255, "a byte (0 to 255) or a boolean"));
      else if (key == "env") {
        Object(value, pointer);
        std::map<std::string, std::string> env;
        for (auto& [name, text] : value.items())
          env[name] = String(text, pointer + "/" + hostsim::JsonPointerToken(name));
        s.env = std::move(env);
      } else if (key == "fail")
        fail = value;
      else if (key == "results")
        results = &value;
      else if (key == "fail_calls")
        FailCalls(value);
      else
        Refuse(pointer, "unknown key");
    }
    Faults(fail, results, "/host", true, _file.host_fail, _file.host_results);
  }

  // Call-numbered faults: [{"call": k, "result": HRESULT, "once": bool}].
  void FailCalls(const json& list) {
    const json::array_t& items = Array(list, "/host/fail_calls");
    std::unordered_set<std::uint64_t> numbers;
    _file.fail_calls.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string base = "/host/fail_calls/" + std::to_string(i);
      Object(items[i], base);
      CallFault fault;
      bool has_call = false;
      for (auto& [key, value] : items[i].items()) {
        std::string pointer = base + "/" + hostsim::JsonPointerToken(key);
        if (key == "call") {
          fault.call = static_cast<std::uint64_t>(
              Integer(value, pointer, 1, std::numeric_limits<std::int64_t>::max(), "a call number (from 1)"));
          has_call = true;
        } else if (key == "result")
          fault.result = Hresult(value, pointer);
        else if (key == "once")
          fault.once = Bool(value, pointer);
        else
          Refuse(pointer, "unknown key");
      }
      if (!has_call) Refuse(base, "missing key \"call\"");
      if (!numbers.insert(fault.call).second)
        Refuse(base + "/call", "call " + std::to_string(fault.call) + " already has a fault");
      _file.fail_calls.push_back(fault);
    }
  }

  // {"key": KEY or null, "status": N}, either part optional.
  void Expectations(const json& expect) {
    Object(expect, "/expect");
    Expectation& e = _file.expect.emplace();
    for (auto& [key, value] : expect.items()) {
      std::string pointer = "/expect/" + hostsim::JsonPointerToken(key);
      if (key == "key") {
        if (value.is_null())
          e.key.emplace(std::nullopt);
        else
          e.key.emplace(String(value, pointer));
      } else if (key == "status")
        e.status = static_cast<int>(Integer(value, pointer, 0, 5, "an exit status of check (0 to 5)"));
      else
        Refuse(pointer, "unknown key");
    }
  }

  void Types(const json& types) {
    Object(types, "/types");
    for (auto& [name, parent] : types.items()) {
      std::string pointer = "/types/" + hostsim::JsonPointerToken(name);
      TypeSpec spec{name, std::nullopt};
      if (!parent.is_null()) spec.parent = String(parent, pointer);
      if (IsBuiltinType(name) && spec.parent) Refuse(pointer, "the built-in type " + Quoted(name) + " has no parent");
      _file.types.push_back(std::move(spec));
    }
    absl::flat_hash_map<std::string_view, const std::string*> parent_of;
    parent_of.reserve(_file.types.size());
    for (const TypeSpec& t : _file.types) parent_of[t.name] = t.parent ? &*t.parent : nullptr;
    // A walk up from each type either ends at a type without parent, reaches
    // a type an earlier walk cleared, or comes back to a type it saw: each
    // type is walked over once.
    struct Seen {
      std::size_t walk;      // kCleared once a walk has ended
      std::size_t position;  // on that walk's path
    };
    constexpr std::size_t kCleared = SIZE_MAX;
    absl::flat_hash_map<std::string_view, Seen> seen;
    seen.reserve(_file.types.size());
    std::vector<std::string_view> path;
    for (std::size_t walk = 0; walk < _file.types.size(); ++walk) {
      const TypeSpec& t = _file.types[walk];
      path.clear();
      std::string_view at = t.name;
      for (;;) {
        auto [it, fresh] = seen.try_emplace(at, Seen{walk, path.size()});
        if (!fresh && it->second.walk == kCleared) break;
        if (!fresh) Refuse("/types/" + hostsim::JsonPointerToken(t.name), CycleMessage(path, it->second.position));
        path.push_back(at);
        auto parent = parent_of.find(at);
        if (parent == parent_of.end() || !parent->second) break;
        at = *parent->second;
      }
      for (std::string_view name : path) seen[name].walk = kCleared;
    }
  }

  // "cycle in the type hierarchy: A -> B -> A" for the cycle that starts at
  // `path[from]`; a long one names its first types and its length.
  static std::string CycleMessage(const std::vector<std::string_view>& path, std::size_t from) {
    constexpr std::size_t kNamed = 8;
    const std::size_t length = path.size() - from;
    std::string cycle = "cycle in the type hierarchy: ";
    for (std::size_t i = from; i < path.size() && i < from + kNamed; ++i) cycle += hostsim::Shortened(path[i]) + " -> ";
    if (length > kNamed) return cycle + "… (" + std::to_string(length) + " types)";
    return cycle + hostsim::Shortened(path[from]);
  }

  static std::vector<Link> Links(json& value, const Where& pointer) {
    if (!value.is_array()) WrongType(value, pointer, "an array of ids and nulls");
    json::array_t& items = value.get_ref<json::array_t&>();
    std::vector<Link> links;
    links.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].is_null())
        links.emplace_back(std::nullopt);
      else if (items[i].is_string())
        links.emplace_back(std::move(items[i].get_ref<std::string&>()));
      else
        WrongType(items[i], pointer.At(i), "an id or null");
    }
    return links;
  }

  // One entry of /objects, as the parser hands it over; the first refusal is
  // kept for Run so that the file's other parts are judged in their order.
  // `id` is taken.
  void ObjectEntry(std::string& id, EntryRecord& entry) {
    if (_deferred) return;
    // Read in place: an object is large, and a million of them moved twice
    // cost more than the parsing.
    ObjectSpec& spec = _file.objects.emplace_back();
    try {
      ReadObject(id, entry, spec);
      if (!_file.IndexLast()) Refuse(Where("/objects", spec.id), "duplicate key");
    } catch (Refusal& refusal) {
      _file.objects.pop_back();
      _deferred = std::move(refusal);
    }
  }

  // An entry of /objects that is not an object.
  void ObjectBody(const std::string& id, const json& body) {
    if (_deferred) return;
    Where base("/objects", id);
    try {
      if (id.empty()) Refuse(base, "an object id must not be empty");
      WrongType(body, base, "an object");
    } catch (Refusal& refusal) {
      _deferred = std::move(refusal);
    }
  }

  void Reserve(std::size_t objects) { _file.Reserve(objects); }
  // The entry of object `id` is about to be read.
  void Expect(std::string_view id) const { _file.Prefetch(id); }

 private:
  using Tag = FieldValue::Tag;

  [[noreturn]] static void WrongType(const FieldValue& value, const Where& pointer, const char* expected) {
    Refuse(pointer, std::string("must be ") + expected + ", not " + TypeName(value));
  }
  static std::string Take(const FieldValue& value, const Where& pointer) {
    if (value.tag != Tag::String) WrongType(value, pointer, "a string");
    return std::string(value.text.view());
  }
  static bool Bool(const FieldValue& value, const Where& pointer) {
    if (value.tag != Tag::Boolean) WrongType(value, pointer, "a boolean");
    return value.boolean;
  }
  // Fills `links` (empty) with the ids and nulls of an array.
  static void Links(FieldValue& value, const Where& pointer, std::vector<Link>& links) {
    if (value.tag == Tag::Json) {
      links = Links(value.other, pointer);
      return;
    }
    if (value.tag != Tag::Links) WrongType(value, pointer, "an array of ids and nulls");
    // Made at its size: the model of a million objects holds every list until it is built.
    links.reserve(value.links.size());
    for (Link& link : value.links) links.push_back(std::move(link));
  }

  void ReadObject(std::string& id, EntryRecord& entry, ObjectSpec& spec) {
    if (id.empty()) Refuse(Where("/objects", id), "an object id must not be empty");
    spec.id = std::move(id);
    Where base("/objects", spec.id);
    FieldValue* kind_value = entry.Find("kind");
    if (!kind_value) Refuse(base, "missing key \"kind\"");
    if (kind_value->tag != Tag::String) WrongType(*kind_value, base.Field("kind"), "a string");
    std::string_view kind_name = kind_value->text.view();
    std::optional<hostsim::Kind> kind = hostsim::ParseKind(kind_name);
    if (!kind) {
      std::string kinds;
      for (auto k = static_cast<int>(hostsim::Kind::Reference); k <= static_cast<int>(hostsim::Kind::Other); ++k)
        kinds += std::string(kinds.empty() ? "" : ", ") + hostsim::KindName(static_cast<hostsim::Kind>(k));
      Refuse(base.Field("kind"), "unknown kind " + Quoted(kind_name) + " (kinds: " + kinds + ")");
    }
    spec.kind = *kind;
    const char* type = hostsim::DefaultTypeName(*kind);
    if (type) spec.type = type;
    FieldValue* fail = nullptr;
    FieldValue* results = nullptr;
    for (std::uint32_t index : entry.Sorted()) {
      Field& field = entry.At(index);
      std::string_view key = field.key.view();  // compared by length first
      FieldValue& value = field.value;
      Where pointer = base.Field(key);
      auto only = [&spec, &pointer, &key, &kind_name](hostsim::LinkField link) {
        if (!hostsim::KindHas(spec.kind, link))
          Refuse(pointer, "key " + Quoted(key) + " does not apply to an object of kind " + Quoted(kind_name));
      };
      if (key == "kind") continue;
      if (key == "type") {
        if (value.tag == Tag::Null)
          spec.type.reset();
        else
          spec.type = Take(value, pointer);
      } else if (key == "status")
        spec.status = Status(value, pointer);
      else if (key == "bsf")
        spec.bsf = Bool(value, pointer);
      else if (key == "workspace") {
        if (value.tag == Tag::Null)
          spec.workspace.reset();
        else
          spec.workspace = Take(value, pointer);
      } else if (key == "extension")
        spec.extension = Take(value, pointer);
      else if (key == "children") {
        only(hostsim::LinkField::Children);
        Links(value, pointer, spec.children);
      } else if (key == "of") {
        only(hostsim::LinkField::Of);
        spec.of = Take(value, pointer);
      } else if (key == "instance") {
        only(hostsim::LinkField::Instance);
        spec.instance = Take(value, pointer);
      } else if (key == "reference") {
        only(hostsim::LinkField::Reference);
        spec.reference = Take(value, pointer);
      } else if (key == "publications") {
        only(hostsim::LinkField::Publications);
        Links(value, pointer, spec.publications.emplace());
      } else if (key == "opens")
        Links(value, pointer, spec.opens.emplace());
      else if (key == "fail")
        fail = value.tag == Tag::Null ? nullptr : &value;  // null: no list, as when absent
      else if (key == "results")
        results = &value;
      else
        Refuse(pointer, "unknown key");
    }
    if (fail || results) {
      std::string faults_base = base.str();
      if (fail) FailList(*fail, faults_base, spec.fail);
      if (results) {
        if (results->tag != Tag::Json) WrongType(*results, faults_base + "/results", "an object");
        ResultMap(results->other, faults_base, false, spec.results);
      }
    }
  }

  static void FailList(FieldValue& fail, const std::string& base, std::vector<hostsim::OpKey>& fail_out) {
    if (fail.tag == Tag::Json) return FailList(fail.other, base, false, fail_out);
    if (fail.tag != Tag::Links) WrongType(fail, base + "/fail", "an array");
    for (std::size_t i = 0; i < fail.links.size(); ++i) {
      std::string pointer = base + "/fail/" + std::to_string(i);
      if (!fail.links[i]) WrongType(json(nullptr), pointer, "a string");
      fail_out.push_back(Operation(*fail.links[i], pointer, false));
    }
  }

  static std::optional<int> StatusName(std::string_view name, const Where& pointer) {
    static const std::pair<std::string_view, int> kNames[] = {{"error", VEXPLMLogStatusError},
                                                              {"null", VEXPLMLogStatusNull},
                                                              {"created", VEXPLMLogStatusCreated},
                                                              {"modified", VEXPLMLogStatusModified},
                                                              {"deleted", VEXPLMLogStatusDeleted}};
    if (name == "unwritten") return std::nullopt;
    for (const auto& [n, v] : kNames)
      if (n == name) return v;
    Refuse(pointer,
           "unknown status " + Quoted(name) + " (error, null, created, modified, deleted, unwritten or an integer)");
  }

  static std::optional<int> Status(const FieldValue& value, const Where& pointer) {
    if (value.tag == Tag::String) return StatusName(value.text.view(), pointer);
    if (value.tag != Tag::Integer && value.tag != Tag::Unsigned &&
        !(value.tag == Tag::Float && IsIntegral(value.number)))
      WrongType(value, pointer, "a status name or an integer");
    return Int32(value.Scalar(), pointer);
  }

  // Every link names an object. Its kind is not checked: a host may hand out
  // an object of another kind than the link implies (an instance of an
  // occurrence, a child that is a document), and the engine must survive that.
  void CheckLinks() const {
    auto target = [&](const std::string& id, const Where& pointer) {
      if (!_file.Find(id)) Refuse(pointer, "names no object: " + Quoted(id));
    };
    auto list = [&](const std::vector<Link>& links, const Where& pointer) {
      for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i]) target(*links[i], pointer.At(i));
    };
    // The index is far larger than the cache: the places of the links of an
    // object some way ahead are fetched while this one's are looked up.
    constexpr std::size_t kAhead = 8;
    auto prefetch = [this](const ObjectSpec& o) {
      for (const Link& link : o.children)
        if (link) _file.Prefetch(*link);
      if (o.of) _file.Prefetch(*o.of);
      if (o.instance) _file.Prefetch(*o.instance);
      if (o.reference) _file.Prefetch(*o.reference);
    };
    const std::size_t count = _file.objects.size();
    for (std::size_t k = 0; k < std::min(kAhead, count); ++k) prefetch(_file.objects[k]);
    for (std::size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) prefetch(_file.objects[k + kAhead]);
      const ObjectSpec& o = _file.objects[k];
      Where base("/objects", o.id);
      list(o.children, base.Field("children"));
      if (o.of) target(*o.of, base.Field("of"));
      if (o.instance) target(*o.instance, base.Field("instance"));
      if (o.reference) target(*o.reference, base.Field("reference"));
      if (o.publications) list(*o.publications, base.Field("publications"));
      if (o.opens) list(*o.opens, base.Field("opens"));
    }
    if (_file.editor) list(*_file.editor, "/editor/roots");
  }

  SessionFile _file;
  std::optional<Refusal> _deferred;
};

// Reads the document from the parser's events. Outside the top-level
// "objects" it builds json like nlohmann's own DOM parser, but refuses
// duplicate keys and deep nesting and knows, when the parser fails, where it
// was. The entries of "objects" are never trees: each is read into one
// reused record and handed to the checker once read, so a large file costs
// neither a tree in memory nor one per object.
class DocumentReader {
 public:
  // `lasting`: the strings the parser hands over outlive every entry (those
  // of a simdjson document), rather than being views of a buffer it reuses.
  // `text`: the bytes being parsed, for the places of errors.
  DocumentReader(Checker& checker, bool lasting, std::string_view text)
      : _checker(checker), _entry(lasting), _text(text) {}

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
        _entry.Last().value.links.emplace_back(std::nullopt);
        return true;
      }
    }
    return Value(json(nullptr));
  }
  bool boolean(bool value) {
    if (Level* top = Top(); top && top->mode == Mode::Entry) {
      FieldValue& v = EntryValue(*top);
      v.tag = Tag::Boolean;
      v.boolean = value;
      return true;
    }
    return Value(json(value));
  }
  bool number_integer(json::number_integer_t value) {
    if (Level* top = Top(); top && top->mode == Mode::Entry) {
      FieldValue& v = EntryValue(*top);
      v.tag = Tag::Integer;
      v.integer = value;
      return true;
    }
    return Value(json(value));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (Level* top = Top(); top && top->mode == Mode::Entry) {
      FieldValue& v = EntryValue(*top);
      v.tag = Tag::Unsigned;
      v.unsigned_integer = value;
      return true;
    }
    return Value(json(value));
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    if (Level* top = Top(); top && top->mode == Mode::Entry) {
      FieldValue& v = EntryValue(*top);
      v.tag = Tag::Float;
      v.number = value;
      return true;
    }
    return Value(json(value));
  }
  // Strings and keys come as views of the parser's buffer or of the text.
  bool string(std::string_view value) {
    if (Level* top = Top()) {
      if (top->mode == Mode::Entry) {
        FieldValue& v = EntryValue(*top);
        v.tag = Tag::String;
        v.text.Set(value, _entry.lasting());
        return true;
      }
      if (top->mode == Mode::Links) {
        ++top->count;
        _entry.Last().value.links.emplace_back(std::in_place, value);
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
    for (Link& link : v.links) items.push_back(link ? json(std::move(*link)) : json(nullptr));
    v.links.clear();
    v.other = std::move(array);
    v.tag = Tag::Json;
    top.mode = Mode::Json;
    top.node = &v.other;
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
        pointer += "/" + hostsim::JsonPointerToken(level.mode == Mode::Entry ? _entry.Last().key.view() : level.key);
      }
    }
    return pointer;
  }

  Checker& _checker;
  std::vector<Level> _stack;
  EntryRecord _entry;  // the entry of "objects" being read
  json _other_entry;   // an entry of "objects" that is not an object
  std::string_view _text;
};

// Hands the events of a document simdjson has read to `handler`, in the order
// of the text, as nlohmann's SAX parser would for the same text; false as soon
// as the handler refuses one. A "-0" comes as the unsigned 0 (simdjson keeps
// no sign of an integer zero), which every reader of a number takes alike.
template <class Handler>
bool Replay(simdjson::dom::element value, Handler& handler) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::OBJECT:
      if (!handler.start_object(static_cast<std::size_t>(-1))) return false;
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(value))
        if (!handler.key(field.key) || !Replay(field.value, handler)) return false;
      return handler.end_object();
    case Type::ARRAY:
      if (!handler.start_array(static_cast<std::size_t>(-1))) return false;
      for (simdjson::dom::element item : simdjson::dom::array(value))
        if (!Replay(item, handler)) return false;
      return handler.end_array();
    case Type::STRING:
      return handler.string(std::string_view(value));
    case Type::INT64: {
      const std::int64_t number = std::int64_t(value);
      return number < 0 ? handler.number_integer(number) : handler.number_unsigned(static_cast<std::uint64_t>(number));
    }
    case Type::UINT64:
      return handler.number_unsigned(std::uint64_t(value));
    case Type::DOUBLE:
      return handler.number_float(double(value), std::string());
    case Type::BOOL:
      return handler.boolean(bool(value));
    case Type::NULL_VALUE:
      return handler.null();
  }
  return false;
}

}  // namespace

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

const ObjectSpec* SessionFile::Find(std::string_view id) const {
  if (_slots.empty()) return nullptr;
  std::uint64_t hash = std::hash<std::string_view>{}(id);
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = _slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = _slots[i];
    if (!slot.object) return nullptr;
    if (slot.tag == tag && slot.object->id == id) return slot.object;
  }
}

void SessionFile::Prefetch(std::string_view id) const {
  if (_slots.empty()) return;
  std::uint64_t hash = std::hash<std::string_view>{}(id);
  __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]);
}

void SessionFile::Rehash(std::size_t slots) {
  std::vector<Slot> grown(slots, Slot{nullptr, 0});
  std::size_t mask = grown.size() - 1;
  for (const Slot& slot : _slots) {
    if (!slot.object) continue;
    std::size_t i = std::hash<std::string_view>{}(slot.object->id) & mask;
    while (grown[i].object) i = (i + 1) & mask;
    grown[i] = slot;
  }
  _slots = std::move(grown);
}

// Slots stay at most 70% full.
void SessionFile::Reserve(std::size_t count) {
  std::size_t slots = 64;
  while (slots * 7 < count * 10 && slots < (std::size_t{1} << 31)) slots *= 2;
  if (slots > _slots.size()) Rehash(slots);
}

bool SessionFile::AddObject(ObjectSpec object) {
  objects.push_back(std::move(object));
  if (IndexLast()) return true;
  objects.pop_back();
  return false;
}

bool SessionFile::IndexLast() {
  if (objects.size() * 10 > _slots.size() * 7) Rehash(std::max<std::size_t>(64, _slots.size() * 2));
  const ObjectSpec& last = objects.back();
  std::uint64_t hash = std::hash<std::string_view>{}(last.id);
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = _slots.size() - 1;
  std::size_t i = hash & mask;
  for (; _slots[i].object; i = (i + 1) & mask)
    if (_slots[i].tag == tag && _slots[i].object->id == last.id) return false;
  _slots[i] = Slot{&last, tag};
  return true;
}

struct SessionFile::TypeIndex {
  std::size_t declared = 0;                                  // types.size() when it was made
  absl::flat_hash_map<std::string, std::uint32_t> position;  // in `nodes`
  std::vector<TypeNode> nodes;
};

const SessionFile::TypeIndex& SessionFile::IndexTypes() const {
  if (_type_index && _type_index->declared == types.size()) return *_type_index;
  auto index = std::make_shared<TypeIndex>();
  index->declared = types.size();
  auto node = [&](const std::string& name) {
    auto [it, fresh] = index->position.try_emplace(name, static_cast<std::uint32_t>(index->nodes.size()));
    if (fresh) index->nodes.push_back(TypeNode{kNoParent});
    return it->second;
  };
  for (const TypeSpec& t : types) {
    std::uint32_t self = node(t.name);
    std::uint32_t parent = t.parent ? node(*t.parent) : kNoParent;
    index->nodes[self].parent = parent;  // the last declaration wins, as in the builder
  }
  std::vector<TypeNode>& nodes = index->nodes;
  // Children as runs of one array, then one walk down from every root.
  std::vector<std::uint32_t> first(nodes.size() + 1, 0), children(nodes.size());
  for (const TypeNode& n : nodes)
    if (n.parent != kNoParent) ++first[n.parent + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].parent != kNoParent) children[fill[nodes[i].parent]++] = i;
  std::uint32_t clock = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // a node and its next child
  for (std::uint32_t root = 0; root < nodes.size(); ++root) {
    if (nodes[root].parent != kNoParent) continue;
    nodes[root].enter = ++clock;
    stack.emplace_back(root, first[root]);
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next < first[at + 1]) {
        std::uint32_t child = children[next++];
        nodes[child].enter = ++clock;
        stack.emplace_back(child, first[child]);
      } else {
        nodes[at].leave = ++clock;
        stack.pop_back();
      }
    }
  }
  _type_index = std::move(index);
  return *_type_index;
}

bool SessionFile::IsKindOf(std::string_view name, std::string_view kind) const {
  if (name == kind) return true;
  const TypeIndex& index = IndexTypes();
  // The library's string view may be a type of its own.
  auto type = index.position.find(absl::string_view(name.data(), name.size()));
  auto wanted = index.position.find(absl::string_view(kind.data(), kind.size()));
  // A type named nowhere in `types` has no parent; a kind named nowhere is
  // nobody's ancestor.
  if (type == index.position.end() || wanted == index.position.end()) return false;
  const TypeNode& t = index.nodes[type->second];
  const TypeNode& k = index.nodes[wanted->second];
  if (t.leave != 0 && k.leave != 0) return k.enter <= t.enter && t.leave <= k.leave;
  // On or below a cycle: walk up, at most once around.
  std::uint32_t at = type->second;
  for (std::size_t steps = 0; steps <= index.nodes.size() && at != kNoParent; ++steps) {
    if (at == wanted->second) return true;
    at = index.nodes[at].parent;
  }
  return false;
}

LoadResult ParseSessionFile(std::string_view bytes) {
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
      simdjson::dom::parser parser;
      simdjson::dom::element document;
      if (parser.parse(bytes.data(), bytes.size(), true).get(document) == simdjson::SUCCESS) {
        Checker checker;
        checker.Reserve(objects_guess);
        DocumentReader reader(checker, true, bytes);
        if (Replay(document, reader)) return checker.Run(reader.root);
      }
    }
    Checker checker;
    checker.Reserve(objects_guess);
    DocumentReader reader(checker, false, bytes);
    bool parsed = json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true, false);
    if (!parsed || reader.error) {
      if (reader.error) return *reader.error;
      return LoadError{"", "not a JSON document", std::nullopt, std::nullopt};
    }
    return checker.Run(reader.root);
  } catch (Refusal& refusal) {
    return LoadError{std::move(refusal.pointer), std::move(refusal.message), std::nullopt, std::nullopt};
  }
}

LoadResult LoadSessionFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return LoadError{"", "is a directory", std::nullopt, std::nullopt};
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadError{"", "cannot be read", std::nullopt, std::nullopt};
  // Read in blocks up to the first NUL byte, which JSON text never holds:
  // the parser refuses the file there, and a device that yields NULs without
  // end (/dev/zero) is not read further.
  std::string bytes;
  if (std::filesystem::is_regular_file(path, ec)) {
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  }
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    in.read(bytes.data() + had, static_cast<std::streamsize>(kBlock));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    bytes.resize(had + got);
    if (bytes.find('\0', had) != std::string::npos || got < kBlock) break;
  }
  if (in.bad()) return LoadError{"", "cannot be read", std::nullopt, std::nullopt};
  return ParseSessionFile(bytes);
}

namespace {

// Copies from a const file, moves from a file given up.
template <class File>
std::unique_ptr<hostsim::Session> Build(File&& file) {
  constexpr bool kMove = !std::is_const_v<std::remove_reference_t<File>>;
  auto give = [](auto& value) -> decltype(auto) {
    if constexpr (kMove)
      return std::move(value);
    else
      return static_cast<const std::remove_reference_t<decltype(value)>&>(value);
  };
  hostsim::SessionBuilder b;
  for (auto& t : file.types) b.Type(give(t.name), give(t.parent));
  for (auto& o : file.objects) {
    hostsim::ObjectBuilder ob = b.Add(o.kind, give(o.id));
    if (o.type)
      ob.Type(give(*o.type));
    else
      ob.NoIdentificator();
    if (o.status)
      ob.Status(*o.status);
    else
      ob.StatusUnwritten();
    ob.Bsf(o.bsf);
    if (o.workspace) ob.Workspace(give(o.workspace));
    if (!o.extension.empty()) ob.Extension(give(o.extension));
    if (!o.children.empty()) ob.Children(give(o.children));
    if (o.of) ob.Of(give(*o.of));
    if (o.instance) ob.Instance(give(*o.instance));
    if (o.reference) ob.Reference(give(*o.reference));
    if (o.publications) ob.Publications(give(*o.publications));
    if (o.opens) ob.Opens(give(*o.opens));
    for (const hostsim::OpKey& op : o.fail) ob.Fail(hostsim::OpName(op));
    for (const Injection& r : o.results) ob.Result(hostsim::OpName(r.op), r.result);
  }
  if (file.editor)
    b.Editor(give(*file.editor));
  else
    b.NoEditor();
  b.Ids(give(file.ids)).EntryPoint(file.entry).RepOnly(file.rep_only);
  b.Host() = give(file.host);
  for (const hostsim::OpKey& op : file.host_fail) b.Fail(hostsim::OpName(op));
  for (const Injection& r : file.host_results) b.Result(hostsim::OpName(r.op), r.result);
  for (const CallFault& f : file.fail_calls) b.FailCall(f.call, !f.once, f.result);
  return b.Build();
}

}  // namespace

std::unique_ptr<hostsim::Session> BuildSession(const SessionFile& file) { return Build(file); }

std::unique_ptr<hostsim::Session> BuildSession(SessionFile&& file) { return Build(file); }

std::unique_ptr<hostsim::Session> LoadAndBuild(std::string_view bytes, LoadError& error, SessionFile* model) {
  LoadResult loaded = ParseSessionFile(bytes);
  if (!loaded) {
    error = loaded.error();
    return nullptr;
  }
  try {
    if (!model) return BuildSession(std::move(loaded.file()));
    auto session = BuildSession(loaded.file());
    *model = std::move(loaded.file());
    return session;
  } catch (const hostsim::BuildError& e) {
    error = LoadError{e.path, e.what(), std::nullopt, std::nullopt};
  } catch (const std::exception& e) {
    error = LoadError{"", e.what(), std::nullopt, std::nullopt};
  }
  return nullptr;
}

}  // namespace lucompat
