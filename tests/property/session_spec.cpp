#include "session_spec.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace lucompat_property {

using hostsim::Kind;

// The result points into `objects`, so it lasts only until that vector changes. With duplicate ids
// the first object wins; an unknown id gives null.
const ObjectSpec* SessionSpec::Find(const std::string& id) const {
  for (const ObjectSpec& object : objects)
    if (object.id == id) return &object;
  return nullptr;
}

std::size_t SessionSpec::FaultCount() const {
  // A persistent failing call counts once, however many calls it spoils. Two host faults,
  // fail_call = 5 and one object fault make 2 + 1 + 1 = 4.
  std::size_t count = host_faults.size() + (fail_call != 0 ? 1 : 0);
  for (const ObjectSpec& object : objects) count += object.faults.size();
  return count;
}

const char* CallName(SessionSpec::Call call) {
  switch (call) {
    case SessionSpec::Call::Editor:
      return "CheckObjectsInEditor";
    case SessionSpec::Call::Ids:
      return "CheckObjectsInUX";
    case SessionSpec::Call::FillIds:
      return "SetPLMIdsInPLMContext";
  }
  // Reached only by a value outside the enum; without a default label, compilers can warn about a
  // Call that has no case.
  return "";
}

std::optional<std::string> EffectiveType(const ObjectSpec& object) {
  // Comes first because the flag outranks a type that is also set, the same precedence as in
  // BuildSession and ToSessionFile.
  if (object.no_identificator) return std::nullopt;
  if (object.type) return object.type;
  // A kind without a default type gives null here, which must not reach the std::string
  // constructor.
  if (const char* name = hostsim::DefaultTypeName(object.kind)) return std::string(name);
  return std::nullopt;
}

bool IsKindOf(const SessionSpec& session, const std::string& type, const std::string& kind) {
  std::optional<std::string> current = type;
  std::set<std::string> seen;
  // `seen` ends the walk when the declared parents form a loop: with A under B and B under A, the
  // second A is refused and the answer is false.
  while (current && seen.insert(*current).second) {
    if (*current == kind) return true;
    std::optional<std::string> parent;
    // There is no early exit, so the last declaration of a name counts. An undeclared type leaves
    // `parent` empty and ends the walk after its own name was compared.
    for (const auto& [name, declared_parent] : session.types)
      if (name == *current) parent = declared_parent;
    current = parent;
  }
  return false;
}

std::unique_ptr<hostsim::Session> BuildSession(const SessionSpec& spec) {
  hostsim::SessionBuilder b;
  for (const auto& [name, parent] : spec.types) b.Type(name, parent);
  for (const ObjectSpec& o : spec.objects) {
    hostsim::ObjectBuilder ob = b.Add(o.kind, o.id);
    if (o.no_identificator)
      ob.NoIdentificator();
    else if (o.type)
      ob.Type(*o.type);
    if (o.status_unwritten)
      ob.StatusUnwritten();
    else
      ob.Status(o.status);
    ob.Bsf(o.bsf);
    ob.Workspace(o.workspace);
    ob.Extension(o.extension);
    if (!o.children.empty()) ob.Children(o.children);
    if (o.of) ob.Of(*o.of);
    if (o.instance) ob.Instance(*o.instance);
    if (o.reference) ob.Reference(*o.reference);
    // An engaged but empty list is still passed on, unlike `children`, where empty and absent are
    // the same.
    if (o.publications) ob.Publications(*o.publications);
    if (o.opens) ob.Opens(*o.opens);
    for (const Fault& fault : o.faults) ob.Result(fault.op, fault.result);
  }
  if (spec.editor_roots)
    b.Editor(*spec.editor_roots);
  else
    b.NoEditor();
  b.Ids(spec.ids);
  b.RepOnly(spec.rep_only);
  b.Host() = spec.host;
  for (const Fault& fault : spec.host_faults) b.Result(fault.op, fault.result);
  std::unique_ptr<hostsim::Session> session = b.Build();
  // Set on the finished session, not on the builder; 0 means no such fault, so the call is
  // skipped.
  if (spec.fail_call != 0) session->FailCall(spec.fail_call, spec.fail_call_persistent, spec.fail_call_result);
  return session;
}

namespace {

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Links(const std::vector<hostsim::Link>& links) {
  std::string out = "[";
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (i) out += ", ";
    // A null link is written without quotes, which keeps it apart from an object whose id is
    // "null".
    out += links[i] ? Quote(*links[i]) : "null";
  }
  return out + "]";
}

std::string StatusText(const ObjectSpec& o) {
  if (o.status_unwritten) return "\"unwritten\"";
  switch (o.status) {
    case -1:
      return "\"error\"";
    case 0:
      return "\"null\"";
    case 1:
      return "\"created\"";
    case 2:
      return "\"modified\"";
    case 3:
      return "\"deleted\"";
    default:
      return std::to_string(o.status);
  }
}

// The text starts with a comma, so the caller must already have written a member of the same JSON
// object. A failing with E_FAIL and B returning S_FALSE give `, "fail": ["A"], "results": {"B":
// 1}`.
std::string FaultsText(const std::vector<Fault>& faults) {
  std::string fail, results;
  for (const Fault& fault : faults) {
    if (fault.result == E_FAIL) {
      fail += (fail.empty() ? "" : ", ") + Quote(fault.op);
    } else {
      results += (results.empty() ? "" : ", ") + Quote(fault.op) + ": " + std::to_string(fault.result);
    }
  }
  std::string out;
  if (!fail.empty()) out += ", \"fail\": [" + fail + "]";
  if (!results.empty()) out += ", \"results\": {" + results + "}";
  return out;
}

}  // namespace

std::string ToSessionFile(const SessionSpec& spec) {
  std::ostringstream os;
  const hostsim::HostSettings& h = spec.host;
  // A call that is absent is found at end(), after all others. Editor alone therefore gives
  // "editor", Ids alone gives "ids", and with neither of them end() > end() is false, which gives
  // "ids".
  const bool editor_first = std::find(spec.calls.begin(), spec.calls.end(), SessionSpec::Call::Ids) >
                            std::find(spec.calls.begin(), spec.calls.end(), SessionSpec::Call::Editor);
  os << "{\n  \"format\": \"lucompat-session/1\",\n  \"entry\": \"" << (editor_first ? "editor" : "ids")
     << "\",\n  \"rep_only\": " << (spec.rep_only ? "true" : "false") << ",\n";
  os << "  \"host\": {\"trace\": " << (h.trace ? "true" : "false") << ", \"frame\": " << (h.frame ? "true" : "false")
     << ", \"workshop\": " << Quote(h.workshop) << ", \"save_scope\": " << (h.save_scope ? "true" : "false")
     << ", \"process_any_minor\": " << (h.process_any_minor ? "true" : "false")
     << ", \"dws_support\": " << h.dws_support;
  if (h.env) {
    os << ", \"env\": {";
    bool first = true;
    for (const auto& [name, value] : *h.env) {
      os << (first ? "" : ", ") << Quote(name) << ": " << Quote(value);
      first = false;
    }
    os << "}";
  }
  if (h.bsf_minors) os << ", \"bsf_minors\": " << *h.bsf_minors;
  os << FaultsText(spec.host_faults);
  if (spec.fail_call != 0)
    os << ", \"fail_calls\": [{\"call\": " << spec.fail_call << ", \"result\": " << spec.fail_call_result
       << ", \"once\": " << (spec.fail_call_persistent ? "false" : "true") << "}]";
  os << "},\n";
  os << "  \"types\": {";
  for (std::size_t i = 0; i < spec.types.size(); ++i)
    os << (i ? ", " : "") << Quote(spec.types[i].first) << ": "
       << (spec.types[i].second ? Quote(*spec.types[i].second) : "null");
  os << "},\n  \"objects\": {\n";
  for (std::size_t i = 0; i < spec.objects.size(); ++i) {
    const ObjectSpec& o = spec.objects[i];
    os << "    " << Quote(o.id) << ": {\"kind\": \"" << hostsim::KindName(o.kind) << "\"";
    // A null type means no identificator, while a missing "type" leaves the kind's default.
    if (o.no_identificator)
      os << ", \"type\": null";
    else if (o.type)
      os << ", \"type\": " << Quote(*o.type);
    os << ", \"status\": " << StatusText(o);
    if (!o.bsf) os << ", \"bsf\": false";
    if (o.workspace) os << ", \"workspace\": " << Quote(*o.workspace);
    if (!o.extension.empty()) os << ", \"extension\": " << Quote(o.extension);
    if (!o.children.empty()) os << ", \"children\": " << Links(o.children);
    if (o.of) os << ", \"of\": " << Quote(*o.of);
    if (o.instance) os << ", \"instance\": " << Quote(*o.instance);
    if (o.reference) os << ", \"reference\": " << Quote(*o.reference);
    if (o.publications) os << ", \"publications\": " << Links(*o.publications);
    if (o.opens) os << ", \"opens\": " << Links(*o.opens);
    // JSON allows no comma after the last member, hence the look ahead.
    os << FaultsText(o.faults) << "}" << (i + 1 < spec.objects.size() ? "," : "") << "\n";
  }
  os << "  },\n";
  if (spec.editor_roots) os << "  \"editor\": {\"roots\": " << Links(*spec.editor_roots) << "},\n";
  os << "  \"ids\": [";
  for (std::size_t i = 0; i < spec.ids.size(); ++i) os << (i ? ", " : "") << Quote(spec.ids[i]);
  os << "]\n}\n";
  return os.str();
}

std::string RunNote(const SessionSpec& spec) {
  std::ostringstream os;
  os << "(one engine runs";
  // The default calls read "(one engine runs CheckObjectsInEditor, CheckObjectsInUX, then
  // SetPLMContext with a batch context)".
  for (SessionSpec::Call call : spec.calls) os << " " << CallName(call) << ",";
  os << " then SetPLMContext with " << (spec.null_context ? "a null context" : "a batch context") << ")\n";
  return os.str();
}

}  // namespace lucompat_property
