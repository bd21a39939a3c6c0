/*
 * Judges a session document against the rules of its format and fills the sink and its
 * SessionParts with what is accepted. The objects come first, through ObjectEntry and ObjectBody,
 * while the document is still being read; Run follows once, judges the remaining parts and
 * resolves the links last, when the accepted objects are all in the sink. A broken rule is thrown
 * as a Refusal, caught at the nearest Try or at the object's own entry point, and recorded, so
 * that the parts after it are still judged. If anything was recorded, Run ends by throwing the
 * collected Refusals.
 */
#include "session_rules.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nearest.h"

namespace lucompat::detail {

namespace {

// A JSON pointer made only when an error needs it: a fixed prefix, then up
// to two keys (escaped) and an array index.
struct Where {
  // Holds a view of the string, not a copy. A temporary may be passed straight into a call, where
  // it lives until the call ends, but a named Where needs a string that outlives it.
  Where(const std::string& full) : prefix(full) {}
  Where(const char* full) : prefix(full) {}
  // With one key this points at an entry, as in ("/objects", id); `keys` must be 2 for key2 to
  // appear in the result.
  Where(std::string_view start, std::string_view k1, std::string_view k2 = {}, int keys = 1)
      : prefix(start), key1(k1), key2(k2), key_count(keys) {}
  // Works on a copy, so one Where can serve as the base for each element of an array.
  Where At(std::size_t i) const {
    Where w = *this;
    w.index = static_cast<long long>(i);
    return w;
  }
  // Starts again from the prefix and the first key, so a second key or an index set earlier is
  // dropped.
  Where Field(std::string_view k2) const { return Where(prefix, key1, k2, 2); }

  std::string str() const {
    // The parts are appended in a fixed order: prefix, keys, index. Where("/objects",
    // "a").Field("children").At(2) gives "/objects/a/children/2", and an empty prefix with no keys
    // gives "", which points at the whole document.
    std::string out(prefix);
    if (key_count >= 1) out += "/" + hostsim::JsonPointerToken(key1);
    if (key_count >= 2) out += "/" + hostsim::JsonPointerToken(key2);
    if (index >= 0) out += "/" + std::to_string(index);
    return out;
  }

  std::string_view prefix, key1, key2;
  int key_count = 0;
  // Negative means no index, since 0 is a valid array position.
  long long index = -1;
};

using hostsim::Quoted;

// Consulted by Types alone, which lets these names be listed but refuses to give them a parent.
const char* const kBuiltinTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance", "PLMCoreRepInstance",
                                     "PLMDMTDocument"};

bool IsBuiltinType(std::string_view name) {
  return std::find(std::begin(kBuiltinTypes), std::end(kBuiltinTypes), name) != std::end(kBuiltinTypes);
}

}  // namespace

// Keeps two lists of problems, because the objects are judged before the parts that precede them
// in the report. Problems of /objects wait in `_object_kept` until Judge moves them into `_kept`
// between those of "types" and those of "editor".
class CheckerImpl {
 public:
  explicit CheckerImpl(ObjectSink& sink) : _sink(sink), _parts(sink.parts()) {}

  /// Judges the document; /objects has been handed over entry by entry.
  void Run(json& root) {
    Judge(root);
    // The total counts the problems that were not kept too, so it can exceed the size of the list.
    // `_kept` is moved away here, which is one reason a checker serves a single document.
    if (_total > 0) throw Refusals{std::move(_kept), _total};
  }

  // Every part of the document, each problem recorded and the judging gone
  // on with, so that one run names them all.
  void Judge(json& root) {
    // Without an object there are no keys to look up, so this one problem ends the judging, links
    // included.
    if (!root.is_object()) {
      Try([&] { Refuse("", std::string("the document must be an object, not ") + JsonTypeName(root)); });
      return;
    }
    static const std::set<std::string_view> kTop = {"format",  "entry",  "rep_only", "host",   "types",
                                                    "objects", "editor", "ids",      "expect", "captured"};
    for (auto& [key, value] : root.items()) {
      (void)value;
      // The init-capture gives the lambda a plain reference, as a structured binding cannot
      // portably be captured by name. The same form recurs in the other loops over items().
      if (!kTop.count(key)) Try([&, &key = key] { UnknownKey("/" + hostsim::JsonPointerToken(key), key, kTop); });
    }
    Try([&] {
      auto format = root.find("format");
      // A missing key has no location of its own, so the document itself is named; a wrong value
      // is reported at "/format".
      if (format == root.end()) Refuse("", "missing key \"format\" (must be \"lucompat-session/1\")");
      if (!format->is_string() || format->get_ref<const std::string&>() != kSessionFormat)
        Refuse("/format", "must be \"lucompat-session/1\"");
    });
    if (auto it = root.find("entry"); it != root.end())
      Try([&] {
        const std::string& entry = String(*it, "/entry");
        if (entry == "editor")
          _parts.entry = hostsim::Entry::Editor;
        else if (entry == "ids")
          _parts.entry = hostsim::Entry::Ids;
        else
          Refuse("/entry",
                 "must be \"editor\" or \"ids\", not " + Quoted(entry) +
                     Nearest(entry).ConsiderAll(std::initializer_list<std::string_view>{"editor", "ids"}).Hint());
      });
    if (auto it = root.find("rep_only"); it != root.end()) Try([&] { _parts.rep_only = Bool(*it, "/rep_only"); });
    if (auto it = root.find("host"); it != root.end()) Try([&] { Host(*it); });
    if (auto it = root.find("types"); it != root.end()) Try([&] { Types(*it); });
    // The entries were judged as they were read, so what remains to check is that the value is an
    // object at all.
    if (auto it = root.find("objects"); it != root.end()) Try([&] { Object(*it, "/objects"); });
    // The objects' problems, found as they were read, in their place.
    for (Refusal& r : _object_kept) Keep(std::move(r));
    // Keep has just counted the problems that were stored; this adds those beyond the limit. With
    // 100 found and, say, 20 stored, the loop adds 20 to `_total` and this line the other 80.
    _total += _object_total - _object_kept.size();
    _object_kept.clear();
    if (auto it = root.find("editor"); it != root.end() && !it->is_null())
      Try([&] {
        if (!it->is_object()) Refuse("/editor", std::string("must be an object or null, not ") + JsonTypeName(*it));
        // Filled aside and assigned at the end: if Links refuses the array, `_parts.editor` stays
        // unset and CheckLinks has no roots to look up.
        std::vector<Link> roots;
        for (auto& [key, value] : it->items()) {
          if (key != "roots") {
            Try([&, &key = key] { UnknownKey("/editor/" + hostsim::JsonPointerToken(key), key, {"roots"}); });
            continue;
          }
          roots = Links(value, "/editor/roots");
        }
        // An object without "roots" still sets the editor, with an empty list, which differs from
        // a null or absent "editor".
        _parts.editor = std::move(roots);
      });
    if (auto it = root.find("ids"); it != root.end())
      Try([&] {
        Array(*it, "/ids");
        // A mutable reference, because Take moves each string out of the document instead of
        // copying it.
        json::array_t& ids = it->get_ref<json::array_t&>();
        _parts.ids.reserve(ids.size());
        // One Try for each element, so a wrong one is reported and skipped while the rest are
        // still taken. CheckLinks does not look these ids up among the objects.
        for (std::size_t i = 0; i < ids.size(); ++i)
          Try([&] { _parts.ids.push_back(Take(ids[i], "/ids/" + std::to_string(i))); });
      });
    if (auto it = root.find("expect"); it != root.end()) Try([&] { Expectations(*it); });
    // Who captured the file and what: for the reader of the file only.
    if (auto it = root.find("captured"); it != root.end()) Try([&] { Object(*it, "/captured"); });
    // Has to come last: it reads the editor roots and the expectations stored above, and the
    // object problems must already have been merged into `_kept`.
    CheckLinks();
  }

  [[noreturn]] static void Refuse(const Where& where, std::string message) {
    // The pointer is turned into a string of its own before the throw, so it remains valid while
    // the strings that `where` views are destroyed by unwinding.
    throw Refusal{where.str(), std::move(message)};
  }
  // "unknown key", with the known key nearest to it.
  template <class Known>
  [[noreturn]] static void UnknownKey(const Where& where, std::string_view key, const Known& known) {
    // The hint is searched for on the spot, even if Keep later drops the refusal because the list
    // is full.
    throw Refusal{where.str(), "unknown key" + Nearest(key).ConsiderAll(known).Hint(), true};
  }
  // A braced list cannot be deduced as the template parameter above, hence an overload of its own.
  [[noreturn]] static void UnknownKey(const Where& where, std::string_view key,
                                      std::initializer_list<std::string_view> known) {
    throw Refusal{where.str(), "unknown key" + Nearest(key).ConsiderAll(known).Hint(), true};
  }

  // Runs `judge`; a refusal is recorded and the judging goes on.
  template <class F>
  void Try(F&& judge) {
    // Only a Refusal is caught; other exceptions pass through. A refusal abandons the rest of
    // `judge`, so the extent of the lambda decides how much goes unjudged after a problem.
    try {
      judge();
    } catch (Refusal& refusal) {
      Keep(std::move(refusal));
    }
  }
  void Keep(Refusal refusal) {
    // Counted before the limit is tested, so that the total stays exact when the list is full.
    ++_total;
    if (_kept.size() < kKeptLoadErrors) _kept.push_back(std::move(refusal));
  }
  // Whether another problem would be kept, so that its hint is worth the
  // search.
  bool Keeps() const { return _kept.size() + _object_kept.size() < kKeptLoadErrors; }

  [[noreturn]] static void WrongType(const json& value, const Where& pointer, const char* expected) {
    Refuse(pointer, std::string("must be ") + expected + ", not " + JsonTypeName(value));
  }

  static bool Bool(const json& value, const Where& pointer) {
    if (!value.is_boolean()) WrongType(value, pointer, "a boolean");
    return value.get<bool>();
  }
  // Returns a reference into `value`, so the document must outlive its use.
  static const std::string& String(const json& value, const Where& pointer) {
    if (!value.is_string()) WrongType(value, pointer, "a string");
    return value.get_ref<const std::string&>();
  }
  static std::string Take(json& value, const Where& pointer) {
    if (!value.is_string()) WrongType(value, pointer, "a string");
    // Leaves a moved-from string in the document, so this suits values that are not read again.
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
      // 3.0 and 3e0 pass as the integer 3, while 3.5 is refused as not being an integer rather
      // than as out of range.
      if (!IsIntegral(number)) WrongType(value, pointer, "an integer");
      // The bounds used are exact as doubles but for 2^63 - 1, which rounds up
      // to 2^63: that one is refused on its own.
      if (number < static_cast<double>(lo) || number > static_cast<double>(hi) || number >= 0x1p63) out_of_range();
      return static_cast<std::int64_t>(number);
    }
    // True for unsigned numbers as well, which the next test separates from the signed ones.
    if (!value.is_number_integer()) WrongType(value, pointer, "an integer");
    if (value.is_number_unsigned()) {
      std::uint64_t u = value.get<std::uint64_t>();
      // `hi` must not be negative, or the cast would turn it into a huge bound; the callers here
      // pass 5 or more. Comparing as unsigned first means that the cast of `u` to signed cannot
      // overflow: with hi = 255, 300 is refused before `lo` is looked at.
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
    // Reduction modulo 2^32 makes both spellings meet: -2147467259 and 2147500037 each become
    // 0x80004005.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
  }
  static std::int32_t Int32(const json& value, const Where& pointer) {
    return static_cast<std::int32_t>(Integer(value, pointer, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max(), "a 32-bit signed integer"));
  }

  static hostsim::OpKey Operation(const json& value, const Where& pointer, bool host_wide) {
    return Operation(String(value, pointer), pointer, host_wide);
  }
  // Needed because a std::string converts both to json and to string_view, which would leave a
  // call with one ambiguous.
  static hostsim::OpKey Operation(const std::string& name, const Where& pointer, bool host_wide) {
    return Operation(std::string_view(name), pointer, host_wide);
  }
  static hostsim::OpKey Operation(std::string_view name, const Where& pointer, bool host_wide) {
    std::optional<hostsim::OpKey> op = hostsim::ParseOpName(name);
    // Three separate refusals: a name that is no operation, an object operation given for the
    // host, and a host-wide one given for an object. An operation that is both per-object and
    // host-wide passes in either place.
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
    // Host leaves `fail` null when the key is absent, so `"fail": null` reads as no list.
    // `results` is a pointer instead, so `"results": null` does reach ResultMap and is refused as
    // not being an object.
    if (!fail.is_null()) FailList(fail, base, host_wide, fail_out);
    if (results) ResultMap(*results, base, host_wide, results_out);
  }
  static void FailList(const json& fail, const std::string& base, bool host_wide, std::vector<hostsim::OpKey>& fail_out,
                       std::string_view field = "/fail/") {
    // `field` carries both slashes so that an index can follow it directly, as in "/host/fail/0";
    // the last slash is cut off to name the array itself.
    const json::array_t& ops = Array(fail, base + std::string(field.substr(0, field.size() - 1)));
    for (std::size_t i = 0; i < ops.size(); ++i)
      fail_out.push_back(Operation(ops[i], base + std::string(field) + std::to_string(i), host_wide));
  }
  static void ResultMap(const json& results, const std::string& base, bool host_wide,
                        std::vector<Injection>& results_out) {
    Object(results, base + "/results");
    for (auto& [name, result] : results.items()) {
      std::string pointer = base + "/results/" + hostsim::JsonPointerToken(name);
      // Resolved before the value is read, so an unknown operation is reported rather than its bad
      // result. Either refusal ends the map, leaving the names after it unjudged.
      hostsim::OpKey op = Operation(json(name), pointer, host_wide);
      results_out.push_back(Injection{op, Hresult(result, pointer)});
    }
  }

  void Host(const json& host) {
    Object(host, "/host");
    hostsim::HostSettings& s = _parts.host;
    // "fail" and "results" are noted in the loop and judged after it, so their problems follow
    // those of the other keys and "fail" comes before "results", whatever order the file has them
    // in.
    const json* results = nullptr;
    json fail;
    // Serves only the hint for an unknown key; the chain of comparisons below decides what is
    // accepted. A new key has to be added to both.
    static const std::string_view kHostKeys[] = {
        "trace",      "frame", "workshop", "save_scope", "process_any_minor", "dws_support",
        "bsf_minors", "env",   "fail",     "results",    "fail_calls"};
    for (auto& [key_ref, value_ref] : host.items())
      Try([&, &key = key_ref, &value = value_ref] {
        std::string pointer = "/host/" + hostsim::JsonPointerToken(key);
        // For "dws_support" and "bsf_minors" a boolean stands for a number, true giving 1 and
        // false 0. Otherwise the first takes a 32-bit integer and the second a value from 0 to
        // 255.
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
          // Filled apart, so that a value that is not a string leaves the settings' own map
          // untouched.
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
          UnknownKey(pointer, key, kHostKeys);
      });
    // Outside the loop's Try: a refusal here leaves Host and is recorded by the Try around its
    // call in Judge.
    Faults(fail, results, "/host", true, _parts.host_fail, _parts.host_results);
  }

  // Call-numbered faults: [{"call": k, "result": HRESULT, "once": bool}].
  void FailCalls(const json& list) {
    const json::array_t& items = Array(list, "/host/fail_calls");
    // The call numbers seen so far; a call can carry one fault only.
    std::unordered_set<std::uint64_t> numbers;
    _parts.fail_calls.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string base = "/host/fail_calls/" + std::to_string(i);
      Object(items[i], base);
      CallFault fault;
      // Tells an absent "call" from one that was read, which the value in `fault` alone would not.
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
          UnknownKey(pointer, key, {"call", "result", "once"});
      }
      if (!has_call) Refuse(base, "missing key \"call\"");
      // Two items with "call": 3 are refused at the second one, as "/host/fail_calls/1/call" when
      // they open the list. As there is no Try around an item, the list ends there and the items
      // already stored remain.
      if (!numbers.insert(fault.call).second)
        Refuse(base + "/call", "call " + std::to_string(fault.call) + " already has a fault");
      _parts.fail_calls.push_back(fault);
    }
  }

  // {"key": KEY or null, "status": N, "unchecked": [ID, …]}, each part optional.
  void Expectations(const json& expect) {
    Object(expect, "/expect");
    // Created before any key is read, so an empty object still counts as an expectation, one that
    // asks for nothing in particular.
    Expectation& e = _parts.expect.emplace();
    for (auto& [key_ref, value_ref] : expect.items())
      Try([&, &key = key_ref, &value = value_ref] {
        std::string pointer = "/expect/" + hostsim::JsonPointerToken(key);
        if (key == "key") {
          // Three cases are kept apart: no "key" leaves `e.key` empty, null stores an empty inner
          // value, and a string stores that string.
          if (value.is_null())
            e.key.emplace(std::nullopt);
          else
            e.key.emplace(String(value, pointer));
        } else if (key == "status")
          e.status = static_cast<int>(Integer(value, pointer, 0, 5, "an exit status of check (0 to 5)"));
        else if (key == "unchecked") {
          // The ids are only checked to be strings here; CheckLinks later checks that they name
          // objects.
          const json::array_t& ids = Array(value, pointer);
          for (std::size_t i = 0; i < ids.size(); ++i)
            e.unchecked.push_back(String(ids[i], pointer + "/" + std::to_string(i)));
        } else
          UnknownKey(pointer, key, {"key", "status", "unchecked"});
      });
  }

  void Types(const json& types) {
    Object(types, "/types");
    for (auto& [name_ref, parent_ref] : types.items())
      Try([&, &name = name_ref, &parent = parent_ref] {
        std::string pointer = "/types/" + hostsim::JsonPointerToken(name);
        // The parent stays empty for null. A parent that is not itself listed is accepted: the
        // walk below simply ends there.
        TypeSpec spec{name, std::nullopt};
        if (!parent.is_null()) spec.parent = String(parent, pointer);
        if (IsBuiltinType(name) && spec.parent) Refuse(pointer, "the built-in type " + Quoted(name) + " has no parent");
        _parts.types.push_back(std::move(spec));
      });
    // Views and pointers into `_parts.types`, so it is built after the vector has its final size;
    // growing the vector later would leave them dangling.
    absl::flat_hash_map<std::string_view, const std::string*> parent_of;
    parent_of.reserve(_parts.types.size());
    for (const TypeSpec& t : _parts.types) parent_of[t.name] = t.parent ? &*t.parent : nullptr;
    // A walk up from each type either ends at a type without parent, reaches
    // a type an earlier walk cleared, or comes back to a type it saw: each
    // type is walked over once.
    struct Seen {
      std::size_t walk;      // kCleared once a walk has ended
      std::size_t position;  // on that walk's path
    };
    constexpr std::size_t kCleared = SIZE_MAX;
    absl::flat_hash_map<std::string_view, Seen> seen;
    seen.reserve(_parts.types.size());
    std::vector<std::string_view> path;
    // With A under B, B under C and C under A, the first walk puts them at positions 0, 1 and 2,
    // meets A again and reports "A -> B -> C -> A". The walks from B and C then stop at once on a
    // cleared type, so the cycle is reported once.
    for (std::size_t walk = 0; walk < _parts.types.size(); ++walk) {
      const TypeSpec& t = _parts.types[walk];
      path.clear();
      std::string_view at = t.name;
      Try([&] {
        for (;;) {
          // try_emplace leaves an existing entry alone, so `it` still holds the position at which
          // this walk first met the type.
          auto [it, fresh] = seen.try_emplace(at, Seen{walk, path.size()});
          if (!fresh && it->second.walk == kCleared) break;
          // An entry that is not cleared belongs to the current walk, since each walk clears its
          // path when it ends. A type D leading into the cycle has position 0 and A position 1, so
          // the message starts at A although the pointer names D.
          if (!fresh) Refuse("/types/" + hostsim::JsonPointerToken(t.name), CycleMessage(path, it->second.position));
          path.push_back(at);
          auto parent = parent_of.find(at);
          if (parent == parent_of.end() || !parent->second) break;
          at = *parent->second;
        }
      });
      // Stands outside the Try so that it also runs after a refusal; without it a later walk would
      // take this path for its own and use a position that does not belong to it.
      for (std::string_view name : path) seen[name].walk = kCleared;
    }
  }

  // "cycle in the type hierarchy: A -> B -> A" for the cycle that starts at
  // `path[from]`; a long one names its first types and its length.
  static std::string CycleMessage(const std::vector<std::string_view>& path, std::size_t from) {
    // A cycle of 10 types shows its first eight and then "… (10 types)"; one of eight or fewer is
    // spelled out and closed with its first name.
    constexpr std::size_t kNamed = 8;
    const std::size_t length = path.size() - from;
    std::string cycle = "cycle in the type hierarchy: ";
    for (std::size_t i = from; i < path.size() && i < from + kNamed; ++i) cycle += hostsim::Shortened(path[i]) + " -> ";
    if (length > kNamed) return cycle + "… (" + std::to_string(length) + " types)";
    return cycle + hostsim::Shortened(path[from]);
  }

  // Moves the ids out of the document, leaving their strings there unspecified. The first element
  // that is neither an id nor null ends the whole list.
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

  // One entry of /objects, as the parser hands it over; its refusals are
  // kept for Run so that the file's other parts are judged in their order.
  // `id` is taken when the object is accepted.
  void ObjectEntry(std::string& id, EntryRecord& entry) {
    try {
      // Points into `entry`, so KeepLinks must copy the links before the caller reuses or destroys
      // the record.
      EntryLinks links;
      ReadObject(id, entry, links);
      if (!_sink.Add(id, _object)) {
        // The id is not put among the refused ones: an object with that id is already in the sink,
        // and links to it resolve to that one.
        KeepForObjects(Refusal{Where("/objects", id).str(), "duplicate key", true});
        return;
      }
      // The object just added is the last, so its position is one less than the count.
      KeepLinks(_sink.object_count() - 1, links);
    } catch (Refusal& refusal) {
      KeepForObjects(std::move(refusal));
      Refused(id);
    } catch (ObjectRefused&) {
      // ReadObject has stored the problems already; what is left is to remember the id, so that
      // links to this object are not reported as well.
      Refused(id);
    }
  }

  // An entry of /objects that is not an object.
  void ObjectBody(const std::string& id, const json& body) {
    // One of the two refusals below is certain to be thrown, so the id ends up among the refused
    // ones in either case.
    Where base("/objects", id);
    try {
      if (id.empty()) Refuse(base, "an object id must not be empty");
      WrongType(body, base, "an object");
    } catch (Refusal& refusal) {
      KeepForObjects(std::move(refusal));
      Refused(id);
    }
  }

  void Reserve(std::size_t objects) {
    // The same number serves as a starting size for the links and runs, which may still grow past
    // it, as one object can have several of each.
    _sink.Reserve(objects);
    _links.reserve(objects);
    _runs.reserve(objects);
  }
  // The entry of object `id` is about to be read.
  void Expect(std::string_view id) const { _sink.Prefetch(id); }

 private:
  using Tag = FieldValue::Tag;

  [[noreturn]] static void WrongType(const FieldValue& value, const Where& pointer, const char* expected) {
    Refuse(pointer, std::string("must be ") + expected + ", not " + TypeName(value));
  }
  static std::string_view Text(const FieldValue& value, const Where& pointer) {
    if (value.tag != Tag::String) WrongType(value, pointer, "a string");
    return value.text;
  }
  static bool Bool(const FieldValue& value, const Where& pointer) {
    if (value.tag != Tag::Boolean) WrongType(value, pointer, "a boolean");
    return value.boolean;
  }
  // The ids and nulls of an array.
  static const std::vector<LinkView>& Links(FieldValue& value, const Where& pointer) {
    // An array the reader turned into json holds something other than ids
    // and nulls, which the walk over it refuses.
    if (value.tag == Tag::Json) Links(value.other, pointer);
    // The result refers to the list inside `value`, which must therefore stay alive while the
    // links are in use.
    if (value.tag != Tag::Links) WrongType(value, pointer, "an array of ids and nulls");
    return value.links;
  }

  // The link fields of an entry being read, until it is accepted.
  struct EntryLinks {
    // A null pointer or an empty optional means that the field is absent; a present but empty
    // array gives a pointer to an empty vector.
    const std::vector<LinkView>* children = nullptr;
    std::optional<LinkView> of, instance, reference;
    const std::vector<LinkView>* publications = nullptr;
    const std::vector<LinkView>* opens = nullptr;
  };

  // Judges entry `id` into `_object` and `links`; throws a Refusal, or
  // ObjectRefused once its refusals are kept.
  void ReadObject(const std::string& id, EntryRecord& entry, EntryLinks& links) {
    if (id.empty()) Refuse(Where("/objects", id), "an object id must not be empty");
    Where base("/objects", id);
    // Looked up ahead of the other keys, as it sets the default type and decides which link fields
    // apply. A missing or unknown kind is thrown straight out, and the entry's other keys are not
    // judged.
    FieldValue* kind_value = entry.Find("kind");
    if (!kind_value) Refuse(base, "missing key \"kind\"");
    if (kind_value->tag != Tag::String) WrongType(*kind_value, base.Field("kind"), "a string");
    std::string_view kind_name = kind_value->text;
    std::optional<hostsim::Kind> kind = hostsim::ParseKind(kind_name);
    if (!kind) {
      std::string kinds;
      Nearest nearest(kind_name);
      // Walks the numeric range from Reference to Other, so a kind has to lie between these two to
      // be listed and suggested.
      for (auto k = static_cast<int>(hostsim::Kind::Reference); k <= static_cast<int>(hostsim::Kind::Other); ++k) {
        const char* name = hostsim::KindName(static_cast<hostsim::Kind>(k));
        kinds += std::string(kinds.empty() ? "" : ", ") + name;
        nearest.Consider(name);
      }
      Refuse(base.Field("kind"), "unknown kind " + Quoted(kind_name) + nearest.Hint() + " (kinds: " + kinds + ")");
    }
    // The same object is reused for each entry, so each field is set back to its default here; one
    // left out would carry over the previous object's value.
    CheckedObject& o = _object;
    o.kind = *kind;
    if (const char* type = hostsim::DefaultTypeName(*kind))
      o.type = type;
    else
      o.type.reset();
    o.status = 0;
    o.bsf = true;
    o.workspace.reset();
    o.extension = {};
    o.fail.clear();
    o.results.clear();
    o.null_queries.clear();
    // Noted during the loop and judged after it, in a fixed order: "fail", then "null", then
    // "results".
    FieldValue* fail = nullptr;
    FieldValue* results = nullptr;
    FieldValue* nulls = nullptr;
    bool refused = false;
    // The try is the loop's body, so a refusal costs one key and the loop goes on with the next;
    // `refused` remembers that the object as a whole must not be accepted.
    for (std::uint32_t index : entry.Sorted()) try {
        Field& field = entry.At(index);
        std::string_view key = field.key;  // compared by length first
        FieldValue& value = field.value;
        Where pointer = base.Field(key);
        // Called before the value is looked at, so a link field that does not suit the kind is
        // reported as such even when its value is wrong too.
        auto only = [&o, &pointer, &key, &kind_name](hostsim::LinkField link) {
          if (!hostsim::KindHas(o.kind, link))
            Refuse(pointer, "key " + Quoted(key) + " does not apply to an object of kind " + Quoted(kind_name));
        };
        if (key == "kind") continue;
        if (key == "type") {
          // An explicit null removes the default type that the kind supplied, whereas leaving the
          // key out keeps it.
          if (value.tag == Tag::Null)
            o.type.reset();
          else
            o.type = Text(value, pointer);
        } else if (key == "status")
          o.status = Status(value, pointer);
        else if (key == "bsf")
          o.bsf = Bool(value, pointer);
        else if (key == "workspace") {
          if (value.tag != Tag::Null)
            o.workspace = Text(value, pointer);
          else
            o.workspace.reset();
        } else if (key == "extension")
          o.extension = Text(value, pointer);
        else if (key == "children") {
          only(hostsim::LinkField::Children);
          links.children = &Links(value, pointer);
        } else if (key == "of") {
          only(hostsim::LinkField::Of);
          links.of = Text(value, pointer);
        } else if (key == "instance") {
          only(hostsim::LinkField::Instance);
          links.instance = Text(value, pointer);
        } else if (key == "reference") {
          only(hostsim::LinkField::Reference);
          links.reference = Text(value, pointer);
        } else if (key == "publications") {
          only(hostsim::LinkField::Publications);
          links.publications = &Links(value, pointer);
        } else if (key == "opens")
          links.opens = &Links(value, pointer);
        else if (key == "fail")
          fail = value.tag == Tag::Null ? nullptr : &value;  // null: no list, as when absent
        else if (key == "results")
          results = &value;
        else if (key == "null")
          nulls = value.tag == Tag::Null ? nullptr : &value;  // null: no list, as when absent
        else
          UnknownKey(pointer, key, kObjectKeys);
      } catch (Refusal& refusal) {
        KeepForObjects(std::move(refusal));
        refused = true;
      }
    // One try covers the three lists, so a refusal in "fail" leaves "null" and "results" unjudged
    // for this object.
    if (fail || results || nulls) try {
        std::string faults_base = base.str();
        if (fail) FailList(*fail, faults_base, o.fail);
        if (nulls) NullList(*nulls, faults_base, o.null_queries);
        if (results) {
          if (results->tag != Tag::Json) WrongType(*results, faults_base + "/results", "an object");
          ResultMap(results->other, faults_base, false, o.results);
        }
      } catch (Refusal& refusal) {
        KeepForObjects(std::move(refusal));
        refused = true;
      }
    // Thrown once the keys have been gone through, so that several problems of one object can be
    // reported while nothing of it reaches the sink.
    if (refused) throw ObjectRefused{};
  }

  // The links of the object accepted at `position`, kept until every object
  // is in, in the order they are judged.
  void KeepLinks(std::size_t position, const EntryLinks& links) {
    auto run = [&](LinkSlot slot, const LinkView* first, std::size_t count) {
      // Records an offset into `_links` rather than an address, because the insertion below may
      // move the vector. Offsets and positions are 32 bits wide, which bounds the number of links
      // and objects.
      _runs.push_back(LinkRun{static_cast<std::uint32_t>(position), slot, static_cast<std::uint32_t>(_links.size()),
                              static_cast<std::uint32_t>(count)});
      _links.insert(_links.end(), first, first + count);
    };
    // An empty "children" leaves no run at all, while an empty "publications" or "opens" leaves
    // one with count 0, which CheckLinks still passes to the sink.
    if (links.children && !links.children->empty())
      run(LinkSlot::Children, links.children->data(), links.children->size());
    if (links.of) run(LinkSlot::Of, &*links.of, 1);
    if (links.instance) run(LinkSlot::Instance, &*links.instance, 1);
    if (links.reference) run(LinkSlot::Reference, &*links.reference, 1);
    if (links.publications) run(LinkSlot::Publications, links.publications->data(), links.publications->size());
    if (links.opens) run(LinkSlot::Opens, links.opens->data(), links.opens->size());
  }

  // An object whose problems are kept already.
  struct ObjectRefused {};
  // Used for the hint on an unknown key; ReadObject's own comparisons decide which keys are
  // accepted, so the two have to be kept in step.
  static constexpr std::string_view kObjectKeys[] = {"kind",      "type",     "status",  "bsf",       "workspace",
                                                     "extension", "children", "of",      "instance",  "publications",
                                                     "opens",     "fail",     "results", "reference", "null"};

  void KeepForObjects(Refusal refusal) {
    // The counterpart of Keep for problems of objects: the count goes on when the list is full,
    // and Judge later adds the difference to the total.
    ++_object_total;
    if (_object_kept.size() < kKeptLoadErrors) _object_kept.push_back(std::move(refusal));
  }
  void Refused(const std::string& id) { _refused.insert(id); }

  // The operations of a list of names under `base` + `field` ("/fail/").
  static void FailList(FieldValue& fail, const std::string& base, std::vector<hostsim::OpKey>& fail_out,
                       std::string_view field = "/fail/") {
    // The list holds something other than strings and nulls, or is no array; the json version
    // finds what is wrong and words the refusal.
    if (fail.tag == Tag::Json) return FailList(fail.other, base, false, fail_out, field);
    if (fail.tag != Tag::Links) WrongType(fail, base + std::string(field.substr(0, field.size() - 1)), "an array");
    for (std::size_t i = 0; i < fail.links.size(); ++i) {
      std::string pointer = base + std::string(field) + std::to_string(i);
      // The reader accepts nulls in such a list because links may be null, but an operation needs
      // a name.
      if (IsNull(fail.links[i])) WrongType(json(nullptr), pointer, "a string");
      fail_out.push_back(Operation(fail.links[i], pointer, false));
    }
  }

  // The queries of an object that answer success with a null pointer: only
  // a query hands out a pointer that a host can leave null while succeeding.
  static void NullList(FieldValue& nulls, const std::string& base, std::vector<hostsim::OpKey>& out) {
    // Each name adds exactly one operation, so i - first is the index in the file's array. If
    // `out` already held two entries, a wrong one at i = 4 would be reported as "/null/2".
    const std::size_t first = out.size();
    FailList(nulls, base, out, "/null/");
    for (std::size_t i = first; i < out.size(); ++i)
      if (out[i].op != hostsim::Op::QueryInterface)
        Refuse(base + "/null/" + std::to_string(i - first),
               Quoted(hostsim::OpName(out[i])) + " is not a query: only QueryInterface:<interface> can answer null");
  }

  static std::optional<int> StatusName(std::string_view name, const Where& pointer) {
    static const std::pair<std::string_view, int> kNames[] = {{"error", VEXPLMLogStatusError},
                                                              {"null", VEXPLMLogStatusNull},
                                                              {"created", VEXPLMLogStatusCreated},
                                                              {"modified", VEXPLMLogStatusModified},
                                                              {"deleted", VEXPLMLogStatusDeleted}};
    // Has no number of its own and is returned as an empty optional, which is why it is missing
    // from the table and is added to the hint separately.
    if (name == "unwritten") return std::nullopt;
    for (const auto& [n, v] : kNames)
      if (n == name) return v;
    Nearest nearest(name);
    for (const auto& [n, v] : kNames) nearest.Consider(n);
    nearest.Consider("unwritten");
    Refuse(pointer, "unknown status " + Quoted(name) + nearest.Hint() +
                        " (error, null, created, modified, deleted, unwritten or an integer)");
  }

  static std::optional<int> Status(const FieldValue& value, const Where& pointer) {
    if (value.tag == Tag::String) return StatusName(value.text, pointer);
    // Tested here so that the message can also mention status names; Int32 alone would ask for an
    // integer. Once past this, 2.0 is read as 2, and integers without a name in the table are
    // accepted too.
    if (value.tag != Tag::Integer && value.tag != Tag::Unsigned &&
        !(value.tag == Tag::Float && IsIntegral(value.number)))
      WrongType(value, pointer, "a status name or an integer");
    return Int32(value.Scalar(), pointer);
  }

  // Every link names an object. Its kind is not checked: a host may hand out
  // an object of another kind than the link implies (an instance of an
  // occurrence, a child that is a document), and the engine must survive that.
  // The links of the objects go to the sink as they are found.
  void CheckLinks() {
    // Tells the sink that no more objects will come, ahead of the lookups and links below.
    _sink.AllObjectsAdded();
    // Whether `id` names an object; reported when it names none.
    auto target = [&](std::string_view id, std::int64_t position, const Where& pointer) {
      // A link to a refused object passes silently, since the object's own problem is recorded
      // already and a second report would only repeat it.
      if (position >= 0 || _refused.contains(absl::string_view(id.data(), id.size()))) return;
      // The nearest id is looked for only when the problem is kept: a file
      // may misname many links among many objects.
      std::string hint;
      if (Keeps()) {
        Nearest nearest(id);
        // Goes through the ids of the accepted objects and then the refused ones, so each hint
        // costs time in proportion to the number of objects.
        for (std::size_t k = 0; k < _sink.object_count(); ++k) nearest.Consider(_sink.IdAt(k));
        for (const std::string& refused : _refused) nearest.Consider(refused);
        hint = nearest.Hint();
      }
      Keep(Refusal{pointer.str(), "names no object: " + Quoted(id) + hint});
    };
    // The index is far larger than the cache: the places of the links some
    // way ahead are fetched while these are looked up.
    constexpr std::size_t kAhead = 8;
    auto prefetch = [this](const LinkRun& run) {
      for (std::size_t i = 0; i < run.count; ++i)
        if (!IsNull(_links[run.first + i])) _sink.Prefetch(_links[run.first + i]);
    };
    std::vector<std::int64_t> positions;
    // The first eight runs are fetched up front, and then run r + 8 while run r is looked up, so
    // each run is fetched once. With 20 runs, the last fetch happens at r = 11.
    for (std::size_t r = 0; r < std::min(kAhead, _runs.size()); ++r) prefetch(_runs[r]);
    for (std::size_t r = 0; r < _runs.size(); ++r) {
      if (r + kAhead < _runs.size()) prefetch(_runs[r + kAhead]);
      const LinkRun& run = _runs[r];
      const std::span<const LinkView> ids(_links.data() + run.first, run.count);
      positions.clear();
      // Stays true as long as the links are null or found. One that is not found holds back the
      // whole run from the sink; since either the link is reported or its object was refused, Run
      // throws in the end anyway.
      bool named = true;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int64_t position = IsNull(ids[i]) ? -1 : _sink.PositionOf(ids[i]);
        positions.push_back(position);
        // A null link keeps -1 as its position and still goes to the sink, so `positions` lines up
        // with `ids` element by element.
        if (position >= 0 || IsNull(ids[i])) continue;
        named = false;
        const Where field("/objects", _sink.IdAt(run.object), kSlotNames[static_cast<std::size_t>(run.slot)], 2);
        // The array fields get the index of the link in their pointer; the single ones, "of",
        // "instance" and "reference", are named by the field alone.
        target(ids[i], position, run.slot == LinkSlot::Children || run.slot == LinkSlot::Publications ||
                                          run.slot == LinkSlot::Opens
                                      ? field.At(i)
                                      : field);
      }
      if (named) _sink.Link(run.object, run.slot, ids, positions);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do; nothing
    // below needs the runs or their links.
    std::vector<LinkView>().swap(_links);
    std::vector<LinkRun>().swap(_runs);
    auto named = [&](std::string_view id, const Where& pointer) { target(id, _sink.PositionOf(id), pointer); };
    if (_parts.editor) {
      const std::vector<Link>& roots = *_parts.editor;
      // Null roots are skipped, but `i` still counts them, so the pointer matches the place in the
      // file.
      for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i]) named(*roots[i], Where("/editor/roots").At(i));
    }
    if (_parts.expect)
      for (std::size_t i = 0; i < _parts.expect->unchecked.size(); ++i)
        named(_parts.expect->unchecked[i], Where("/expect/unchecked").At(i));
  }

  // Indexed by the numeric value of LinkSlot, so the order here must follow that enum.
  static constexpr std::string_view kSlotNames[] = {"children", "of", "instance", "reference", "publications", "opens"};

  // The links of one field of one accepted object: a run of `_links`.
  struct LinkRun {
    // Position of the owning object in the sink, from which IdAt gives its id back for messages.
    std::uint32_t object;
    LinkSlot slot;
    std::uint32_t first, count;
  };

  // Held by reference, like the parts below that belong to it: the sink must outlive the checker.
  ObjectSink& _sink;
  SessionParts& _parts;
  CheckedObject _object;  // the entry being judged
  std::vector<LinkRun> _runs;
  std::vector<LinkView> _links;
  // The problems found, the first kept; those of /objects apart until Run
  // puts them in their place.
  std::vector<Refusal> _kept, _object_kept;
  std::size_t _total = 0, _object_total = 0;
  // Ids of the objects refused: links to them are not reported again.
  absl::flat_hash_set<std::string> _refused;
};

Checker::Checker(ObjectSink& sink) : _impl(std::make_unique<CheckerImpl>(sink)) {}
// Defined here, where CheckerImpl is complete, as the unique_ptr needs the full type to delete it.
Checker::~Checker() = default;
// Throws Refusals when any problem was found, those of the entries handed over earlier included; a
// normal return means that none was.
void Checker::Run(json& root) { _impl->Run(root); }
void Checker::ObjectEntry(std::string& id, EntryRecord& entry) { _impl->ObjectEntry(id, entry); }
void Checker::ObjectBody(const std::string& id, const json& body) { _impl->ObjectBody(id, body); }
void Checker::Reserve(std::size_t objects) { _impl->Reserve(objects); }
void Checker::Expect(std::string_view id) const { _impl->Expect(id); }

}  // namespace lucompat::detail
