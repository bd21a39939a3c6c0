// Draws a whole stand-in session from the fuzzer's bytes and runs one engine
// over it, so that every input is a valid session: objects of every kind
// linked any way (shared sub-assemblies, cycles, links to objects of the wrong
// kind, null elements), declared types, statuses, workspaces, publications,
// what opening a root loads, faults by operation and by call number, and the
// host's switches. Each session runs with and without rep-only: both check
// entries in a drawn order (sometimes more calls after them), the hand-off and
// the engine's destruction, and again with the trace channel switched. A run
// aborts when it leaves a reference unbalanced, writes a key outside the six,
// traces a text that is not the engine's, makes more host calls than its
// bound, answers differently with the trace channel switched, or breaks any
// other rule the property runs check.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "runner.h"
#include "session_spec.h"

namespace {

using hostsim::Kind;
using hostsim::Link;
using lucompat_property::Fault;
using lucompat_property::ObjectSpec;
using lucompat_property::SessionSpec;

constexpr std::size_t kMaxObjects = 40;
constexpr std::size_t kMaxTypes = 6;
// Sessions whose structure unfolds past this many nodes are skipped: the
// engine expands a shared sub-assembly once per use, so a few bytes could
// otherwise ask for an exponential run.
constexpr std::uint64_t kUnfoldedCap = 20000;

constexpr Kind kKinds[] = {Kind::Reference,  Kind::Instance,    Kind::RepReference, Kind::RepInstance,
                           Kind::Occurrence, Kind::Publication, Kind::Document,     Kind::Other};
constexpr const char* kBuiltinTypes[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                         "PLMCoreRepInstance", "PLMDMTDocument"};
constexpr HRESULT kOddResults[] = {E_FAIL, E_INVALIDARG, S_FALSE, 2, 0x7FFFFFFF};

char KindLetter(Kind kind) {
  switch (kind) {
    case Kind::Reference:
      return 'R';
    case Kind::Instance:
      return 'I';
    case Kind::RepReference:
      return 'Q';
    case Kind::RepInstance:
      return 'P';
    case Kind::Occurrence:
      return 'O';
    case Kind::Publication:
      return 'U';
    case Kind::Document:
      return 'D';
    case Kind::Other:
      return 'X';
  }
  return 'X';
}

class Drawer {
 public:
  Drawer(const std::uint8_t* data, std::size_t size) : _in(data, size) {}

  SessionSpec Draw() {
    DrawTypes();
    // A zero draw gives a few objects.
    const std::size_t count = 1 + (_in.ConsumeIntegralInRange<std::size_t>(0, kMaxObjects - 1) + 7) % kMaxObjects;
    for (std::size_t i = 0; i < count; ++i) {
      ObjectSpec object;
      object.kind = kKinds[_in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKinds) - 1)];
      object.id = KindLetter(object.kind) + std::to_string(i);
      _spec.objects.push_back(std::move(object));
    }
    for (ObjectSpec& object : _spec.objects) DrawObject(object);
    DrawEditor();
    DrawIds();
    DrawHost();
    DrawCalls();
    return std::move(_spec);
  }

 private:
  void DrawTypes() {
    // Fresh names whose parent is none, a built-in or a type declared before:
    // the hierarchy has no cycle.
    const std::size_t count = _in.ConsumeIntegralInRange<std::size_t>(0, kMaxTypes);
    for (std::size_t i = 0; i < count; ++i) {
      std::vector<std::string> parents(std::begin(kBuiltinTypes), std::end(kBuiltinTypes));
      for (const auto& type : _spec.types) parents.push_back(type.first);
      const std::size_t pick = _in.ConsumeIntegralInRange<std::size_t>(0, parents.size());
      _spec.types.emplace_back("T" + std::to_string(i),
                               pick == parents.size() ? std::nullopt : std::optional<std::string>(parents[pick]));
    }
  }

  /// An object id: mostly one of the kinds the link should lead to (when
  /// there is one), now and then any object. A draw of zero picks the first
  /// fitting object, so that a short input still links its objects.
  std::string Pick(std::initializer_list<Kind> wanted) { return *PickOrNull(wanted, false); }

  /// A list element: a null one now and then.
  Link PickLink(std::initializer_list<Kind> wanted) { return PickOrNull(wanted, true); }

  Link PickOrNull(std::initializer_list<Kind> wanted, bool may_be_null) {
    const std::uint8_t draw = _in.ConsumeIntegral<std::uint8_t>();
    if (may_be_null && draw == 0xFF) return hostsim::kNull;
    if (draw < 0xE0) {
      std::vector<const std::string*> fitting;
      for (const ObjectSpec& object : _spec.objects)
        for (Kind kind : wanted)
          if (object.kind == kind) fitting.push_back(&object.id);
      if (!fitting.empty()) return *fitting[draw % fitting.size()];
    }
    return _spec.objects[draw % _spec.objects.size()].id;
  }

  std::vector<Link> Links(std::size_t most, std::initializer_list<Kind> wanted) {
    // A zero draw gives one element.
    std::vector<Link> links((_in.ConsumeIntegralInRange<std::size_t>(0, most) + 1) % (most + 1));
    for (Link& link : links) link = PickLink(wanted);
    return links;
  }

  HRESULT Result() {
    const std::size_t pick = _in.ConsumeIntegralInRange<std::size_t>(0, std::size(kOddResults));
    if (pick < std::size(kOddResults)) return kOddResults[pick];
    return _in.ConsumeIntegral<HRESULT>();
  }

  std::string Op(bool per_object) {
    std::vector<hostsim::Op> ops;
    for (int op = 0; op <= static_cast<int>(hostsim::Op::SetDWSSupportModeType); ++op) {
      const auto o = static_cast<hostsim::Op>(op);
      if (per_object ? hostsim::IsPerObjectOp(o) : hostsim::IsHostWideOp(o)) ops.push_back(o);
    }
    hostsim::OpKey key{ops[_in.ConsumeIntegralInRange<std::size_t>(0, ops.size() - 1)], 0};
    if (key.op == hostsim::Op::QueryInterface) key.arg = _in.ConsumeIntegralInRange<int>(0, hostsim::kIfaceCount - 1);
    if (key.op == hostsim::Op::Next) key.arg = _in.ConsumeIntegralInRange<int>(1, 4);
    if (key.op == hostsim::Op::IsAttachedToWorkspace) key.arg = _in.ConsumeIntegralInRange<int>(0, 1);
    return hostsim::OpName(key);
  }

  // One answer per operation: a later fault on the same operation replaces
  // the earlier one, as the builder keeps only one.
  void Faults(std::vector<Fault>& faults, std::size_t most, bool per_object) {
    const std::size_t count = _in.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < count; ++i) {
      std::string op = Op(per_object);
      const HRESULT result = Result();
      bool replaced = false;
      for (Fault& fault : faults)
        if (fault.op == op) {
          fault.result = result;
          replaced = true;
        }
      if (!replaced) faults.push_back({std::move(op), result});
    }
  }

  /// The links an object of `kind` has in a product structure: a zero draw
  /// gives an object these, and a set bit drops one (or adds one the kind
  /// may have).
  static std::uint16_t NaturalLinks(Kind kind) {
    switch (kind) {
      case Kind::Reference:
        return kChildren | kPublications;
      case Kind::Instance:
      case Kind::RepInstance:
        return kOf;
      case Kind::RepReference:
        return kPublications;
      case Kind::Occurrence:
        return kChildren | kInstance | kReference;
      case Kind::Publication:
      case Kind::Document:
      case Kind::Other:
        break;
    }
    return 0;
  }

  void DrawObject(ObjectSpec& o) {
    // One bit per optional field, so that a flipped bit adds or drops a field.
    const auto fields = _in.ConsumeIntegral<std::uint16_t>();
    auto has = [&](int bit) { return (fields >> bit) & 1; };
    const std::uint16_t links = _in.ConsumeIntegral<std::uint8_t>() ^ NaturalLinks(o.kind);
    if (has(0)) {
      o.no_identificator = true;
    } else if (has(1)) {
      std::vector<std::string> types(std::begin(kBuiltinTypes), std::end(kBuiltinTypes));
      for (const auto& type : _spec.types) types.push_back(type.first);
      types.push_back("Undeclared");
      o.type = types[_in.ConsumeIntegralInRange<std::size_t>(0, types.size() - 1)];
    }
    if (has(2)) {
      o.status_unwritten = true;
    } else if (has(3)) {
      constexpr int kStatuses[] = {VEXPLMLogStatusModified, VEXPLMLogStatusCreated, VEXPLMLogStatusDeleted,
                                   VEXPLMLogStatusError};
      const std::size_t pick = _in.ConsumeIntegralInRange<std::size_t>(0, std::size(kStatuses));
      o.status = pick < std::size(kStatuses) ? kStatuses[pick] : _in.ConsumeIntegral<int>();
    }
    o.bsf = !has(4);
    if (has(5)) o.workspace = has(6) ? "WS2" : "WS1";
    if (has(7))
      o.extension = has(6) ? "VEXDrawing" : "VEXPart";
    else if (o.kind == Kind::RepReference)
      o.extension = "VEXPart";
    // Only the link fields an object of its kind has.
    auto has_link = [&](std::uint16_t bit, hostsim::LinkField field) {
      return (links & bit) != 0 && hostsim::KindHas(o.kind, field);
    };
    if (has_link(kChildren, hostsim::LinkField::Children)) {
      if (o.kind == Kind::Occurrence)
        o.children = Links(4, {Kind::Occurrence});
      else
        o.children = Links(5, {Kind::Instance, Kind::RepInstance});
    }
    if (has_link(kOf, hostsim::LinkField::Of))
      o.of = Pick({o.kind == Kind::RepInstance ? Kind::RepReference : Kind::Reference});
    if (has_link(kInstance, hostsim::LinkField::Instance)) o.instance = Pick({Kind::Instance});
    if (has_link(kReference, hostsim::LinkField::Reference)) o.reference = Pick({Kind::Reference});
    if (has_link(kPublications, hostsim::LinkField::Publications)) o.publications = Links(4, {Kind::Publication});
    if (links & kOpens) o.opens = Links(4, {Kind::Reference, Kind::RepReference});
    if (has(8)) Faults(o.faults, 3, true);
  }

  void DrawEditor() {
    const int roll = _in.ConsumeIntegralInRange<int>(0, 15);
    if (roll == 15) return;  // no current editor
    _spec.editor_roots = Links(3, {Kind::Reference, Kind::Occurrence, Kind::RepReference});
  }

  void DrawIds() {
    const std::size_t count = _in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t i = 0; i < count; ++i) {
      if (_in.ConsumeIntegralInRange<int>(0, 15) == 0)
        _spec.ids.push_back("NOPE" + std::to_string(i));
      else
        _spec.ids.push_back(Pick({Kind::Reference, Kind::RepReference, Kind::Document, Kind::Occurrence}));
    }
  }

  void DrawHost() {
    hostsim::HostSettings& h = _spec.host;
    const auto switches = _in.ConsumeIntegral<std::uint16_t>();
    auto on = [&](int bit) { return (switches >> bit) & 1; };
    h.trace = !on(0);
    h.frame = !on(1);
    h.workshop = on(2) ? "AssemblyWorkshop" : "UNIWorkshop";
    h.save_scope = !on(3);
    h.process_any_minor = on(4);
    if (on(5)) {
      constexpr int kModes[] = {1, 2, -1};
      const std::size_t pick = _in.ConsumeIntegralInRange<std::size_t>(0, std::size(kModes));
      h.dws_support = pick < std::size(kModes) ? kModes[pick] : _in.ConsumeIntegral<int>();
    }
    std::map<std::string, std::string> env;
    if (on(6)) env["XKR_ODT_OUT"] = on(7) ? "" : "1";
    if (on(8)) env["XKR_ODT_OUTPUT"] = "1";
    h.env = std::move(env);
    if (on(9)) h.bsf_minors = _in.ConsumeIntegralInRange<int>(0, 5);
    if (on(10)) Faults(_spec.host_faults, 2, false);
    if (on(11)) {
      _spec.fail_call = _in.ConsumeIntegralInRange<std::uint64_t>(1, 400);
      _spec.fail_call_persistent = on(12);
      _spec.fail_call_result = Result();
    }
    _spec.null_context = on(13);
  }

  void DrawCalls() {
    // Both check entries in either order, then now and then one or two more
    // calls on the same engine.
    using Call = SessionSpec::Call;
    _spec.calls =
        _in.ConsumeBool() ? std::vector<Call>{Call::Ids, Call::Editor} : std::vector<Call>{Call::Editor, Call::Ids};
    const std::size_t more = _in.ConsumeIntegralInRange<std::size_t>(0, 2);
    for (std::size_t i = 0; i < more; ++i) {
      constexpr Call kCalls[] = {Call::Editor, Call::Ids, Call::FillIds};
      _spec.calls.push_back(kCalls[_in.ConsumeIntegralInRange<std::size_t>(0, 2)]);
    }
  }

  static constexpr std::uint16_t kChildren = 1, kOf = 2, kInstance = 4, kReference = 8, kPublications = 16, kOpens = 32;

  FuzzedDataProvider _in;
  SessionSpec _spec;
};

[[noreturn]] void Fail(const SessionSpec& spec, const lucompat_property::RunRecord& run,
                       const std::vector<std::string>& problems) {
  std::fprintf(stderr, "engine_fuzz: the run broke its rules:\n");
  for (const std::string& problem : problems) std::fprintf(stderr, "  %s\n", problem.c_str());
  std::fprintf(stderr, "session:\n%strace:\n%s", lucompat_property::ToSessionFile(spec).c_str(),
               lucompat_property::DescribeTrace(run).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SessionSpec spec = Drawer(data, size).Draw();
  if (lucompat_property::UnfoldedSize(spec, kUnfoldedCap) >= kUnfoldedCap) return -1;
  const std::uint64_t bound = lucompat_property::HostCallBound(spec);
  for (bool rep_only : {false, true}) {
    spec.rep_only = rep_only;
    lucompat_property::SetReplayNote("session:\n" + lucompat_property::ToSessionFile(spec));
    const lucompat_property::RunRecord run = lucompat_property::Run(spec, bound);
    std::vector<std::string> problems = lucompat_property::CheckSound(spec, run, bound);
    // The engine's work does not depend on the trace channel: with it
    // switched, the same faults (call numbers included) hit the same calls.
    SessionSpec switched = spec;
    switched.host.trace = !spec.host.trace;
    const lucompat_property::RunRecord again = lucompat_property::Run(switched, bound);
    const std::string channel = std::string("with the trace channel ") + (switched.host.trace ? "on" : "off") + ", ";
    for (const std::string& problem : lucompat_property::CheckSameOutcome(run, again, false))
      problems.push_back(channel + problem);
    for (const std::string& problem : lucompat_property::CheckSound(switched, again, bound))
      problems.push_back(channel + problem);
    if (!problems.empty()) Fail(spec, run, problems);
  }
  return 0;
}
