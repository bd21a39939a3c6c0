#include "SessionText.h"

#include <string_view>

#include "escape_rule.h"

namespace lucompat_capture {

namespace {

struct KindText {
  const char* kind;
  const char* prefix;  // of the objects' names
  const char* type;
};

KindText TextOf(Kind kind) {
  switch (kind) {
    case Kind::Reference:
      return {"reference", "Ref", "PLMCoreReference"};
    case Kind::Instance:
      return {"instance", "Inst", "PLMCoreInstance"};
    case Kind::RepReference:
      return {"rep_reference", "RepRef", "PLMCoreRepReference"};
    case Kind::RepInstance:
      return {"rep_instance", "RepInst", "PLMCoreRepInstance"};
    case Kind::Occurrence:
      return {"occurrence", "Occ", nullptr};
    case Kind::Publication:
      return {"publication", "Pub", nullptr};
    case Kind::Document:
      return {"document", "Doc", "PLMDMTDocument"};
    case Kind::Other:
      break;
  }
  return {"other", "Obj", nullptr};
}

// Host texts (a workshop name, an environment value) need not be UTF-8: a
// byte that does not begin a whole UTF-8 character is written as U+FFFD, which
// keeps every comparison the engine makes (with ASCII names) as it was.
std::string Quoted(std::string_view text) {
  std::string out;
  lucompat::escape_rule::AppendJsonQuoted(out, text);
  return out;
}

const char* StatusText(int status) {
  switch (status) {
    case -1:
      return "error";
    case 1:
      return "created";
    case 2:
      return "modified";
    case 3:
      return "deleted";
    default:
      return nullptr;
  }
}

// "fail": [...] and "results": {...} of a list of answers, each part only
// when it has entries; `separator` goes before each part.
void WriteAnswers(std::string& out, const std::vector<Answer>& answers, const char* separator) {
  std::string fail, results;
  for (const Answer& a : answers) {
    if (a.result == E_FAIL) {
      fail += (fail.empty() ? "" : ", ") + Quoted(a.op);
    } else {
      results += (results.empty() ? "" : ", ") + Quoted(a.op) + ": " + std::to_string(a.result);
    }
  }
  if (!fail.empty()) out += std::string(separator) + "\"fail\": [" + fail + "]";
  if (!results.empty()) out += std::string(separator) + "\"results\": { " + results + " }";
}

}  // namespace

const char* DefaultType(Kind kind) { return TextOf(kind).type; }

std::string SessionText(const CapturedSession& s, const char* version) {
  // Names by kind, numbered in the order the objects were met.
  std::vector<std::string> names;
  names.reserve(s.objects.size());
  int counts[8] = {};
  for (const CapturedObject& o : s.objects)
    names.push_back(TextOf(o.kind).prefix + std::to_string(++counts[static_cast<int>(o.kind)]));
  auto name = [&](int link) {
    return link == kNull ? std::string("null") : Quoted(names[static_cast<std::size_t>(link)]);
  };
  auto links = [&](const std::vector<int>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + name(list[i]);
    return out + "]";
  };

  std::string out = "{\n  \"format\": \"lucompat-session/1\",\n";
  out += "  \"captured\": { \"by\": \"LuCompatibilityCapture\", \"version\": " + Quoted(version) +
         ", \"entry\": " + (s.ids_entry ? "\"ids\"" : "\"editor\"") +
         ", \"objects\": " + std::to_string(s.objects.size()) + ", \"handoff\": " + (s.handoff ? "true" : "false") +
         " },\n";
  out += std::string("  \"entry\": ") + (s.ids_entry ? "\"ids\"" : "\"editor\"") + ",\n";
  out += std::string("  \"rep_only\": ") + (s.rep_only ? "true" : "false") + ",\n";

  out += "  \"host\": {\n";
  out += std::string("    \"trace\": ") + (s.trace ? "true" : "false") + ",\n";
  out += std::string("    \"frame\": ") + (s.frame ? "true" : "false") + ",\n";
  if (s.frame) out += "    \"workshop\": " + Quoted(s.workshop) + ",\n";
  out += std::string("    \"save_scope\": ") + (s.save_scope ? "true" : "false") + ",\n";
  out += std::string("    \"process_any_minor\": ") + (s.process_any_minor ? "true" : "false") + ",\n";
  out += "    \"dws_support\": " + std::to_string(s.dws_support) + ",\n";
  if (s.bsf_minors) out += "    \"bsf_minors\": " + std::to_string(*s.bsf_minors) + ",\n";
  std::string answers;
  WriteAnswers(answers, s.host_answers, ",\n    ");
  out += "    \"env\": {" + (s.odt_out ? " \"XKR_ODT_OUT\": " + Quoted(*s.odt_out) + " " : std::string()) + "}" +
         answers + "\n  },\n";

  if (!s.types.empty()) {
    out += "  \"types\": {";
    for (std::size_t i = 0; i < s.types.size(); ++i)
      out += (i ? ", " : " ") + Quoted(s.types[i].first) + ": " +
             (s.types[i].second ? Quoted(*s.types[i].second) : std::string("null"));
    out += " },\n";
  }

  out += "  \"objects\": {";
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    const CapturedObject& o = s.objects[i];
    const KindText kind = TextOf(o.kind);
    out += (i ? ",\n    " : "\n    ") + Quoted(names[i]) + ": { \"kind\": \"" + kind.kind + "\"";
    const bool default_type = o.type ? kind.type && *o.type == kind.type : !kind.type;
    if (!default_type) out += ", \"type\": " + (o.type ? Quoted(*o.type) : std::string("null"));
    if (const char* status = StatusText(o.status))
      out += std::string(", \"status\": \"") + status + "\"";
    else if (o.status != 0)
      out += ", \"status\": " + std::to_string(o.status);
    if (!o.bsf) out += ", \"bsf\": false";
    if (o.in_workspace) out += ", \"workspace\": \"DWS\"";
    if (o.vexpart) out += ", \"extension\": \"VEXPart\"";
    if (!o.children.empty()) out += ", \"children\": " + links(o.children);
    if (o.of != kNull) out += ", \"of\": " + name(o.of);
    if (o.instance != kNull) out += ", \"instance\": " + name(o.instance);
    if (o.reference != kNull) out += ", \"reference\": " + name(o.reference);
    if (o.publications) out += ", \"publications\": " + links(*o.publications);
    if (o.opens) out += ", \"opens\": " + links(*o.opens);
    WriteAnswers(out, o.answers, ", ");
    out += " }";
  }
  out += s.objects.empty() ? "}" : "\n  }";

  if (s.roots) out += ",\n  \"editor\": { \"roots\": " + links(*s.roots) + " }";
  if (s.ids_entry) {
    out += ",\n  \"ids\": [";
    for (std::size_t i = 0; i < s.ids.size(); ++i)
      out += (i ? ", " : "") + (s.ids[i].object == kNull ? Quoted(s.ids[i].missing) : name(s.ids[i].object));
    out += "]";
  }
  out += "\n}\n";
  return out;
}

}  // namespace lucompat_capture
