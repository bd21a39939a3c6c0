/*
 * Turns a captured session into JSON text, appended piece by piece to a Text that remembers a
 * failed allocation. Writer first numbers the objects within their kinds, because a link can point
 * to an object further on and its name must be known by then. It then writes the host settings,
 * made-up types, objects and entry points in that order. Values equal to a default are mostly left
 * out, and the table in TextOf supplies the default types both here and, through DefaultBuiltin,
 * to Describe. No step checks for room as it goes, so the caller has to look at failed() at the
 * end.
 */
#include "writing/SessionText.h"

#include <string_view>

#include "answers/Interfaces.h"
#include "answers/TypeAnswers.h"
#include "escape_rule.h"

namespace lucompat_capture {

namespace {

// A builtin of -1 means the kind has no default type.
struct KindText {
  const char* kind;
  const char* prefix;  // of the objects' names
  int builtin;         // the default type, in kBuiltins
};

KindText TextOf(Kind kind) {
  switch (kind) {
    case Kind::Reference:
      return {"reference", "Ref", 0};
    case Kind::Instance:
      return {"instance", "Inst", 2};
    case Kind::RepReference:
      return {"rep_reference", "RepRef", 1};
    case Kind::RepInstance:
      return {"rep_instance", "RepInst", 3};
    case Kind::Occurrence:
      return {"occurrence", "Occ", -1};
    case Kind::Publication:
      return {"publication", "Pub", -1};
    case Kind::Document:
      return {"document", "Doc", kDocument};
    case Kind::Other:
      break;
  }
  return {"other", "Obj", -1};
}

// Null stands both for 0 and for a number without a name. Write tells them apart: 0 is left out,
// while 7, say, is written as the bare number.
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

const char* Bool(bool value) { return value ? "true" : "false"; }

// Writes the file into one text.
class Writer {
 public:
  // Both references are kept, so the session and the text must outlive the Writer.
  Writer(const CapturedSession& s, Text& out) : _s(s), _out(out) {}

  Writer& operator<<(const char* text) {
    _out += ViewOf(text);
    return *this;
  }
  Writer& operator<<(std::string_view text) {
    _out += text;
    return *this;
  }
  Writer& operator<<(long long number) {
    _out.AppendNumber(number);
    return *this;
  }
  // A char given to << would be promoted to int and land here, writing '"' as 34. That is why
  // single characters go through _out.push_back.
  Writer& operator<<(int number) { return *this << static_cast<long long>(number); }

  // Host texts (a workshop name, an environment value) need not be UTF-8: a
  // byte that does not begin a whole UTF-8 character is written as U+FFFD,
  // which keeps every comparison the engine makes (with ASCII names) as it
  // was.
  void Quoted(std::string_view text) { lucompat::escape_rule::AppendJsonQuoted(_out, text); }
  void Quoted(const char* text) { Quoted(ViewOf(text)); }

  // An object's name: its kind's prefix and its number among its kind.
  void Name(int link) {
    if (link == kNull) {
      *this << "null";
      return;
    }
    // _numbers runs parallel to the session's objects and must be filled before any name is
    // written. The second instance met becomes "Inst2", whatever other kinds were met in between.
    const CapturedObject& o = _s.objects[static_cast<std::size_t>(link)];
    _out.push_back('"');
    *this << TextOf(o.kind).prefix << _numbers[static_cast<std::size_t>(link)];
    _out.push_back('"');
  }
  void LinkList(const Links& links) {
    *this << "[";
    for (int i = 0; i < links.count; ++i) {
      if (i) *this << ", ";
      Name(_s.Link(links, i));
    }
    *this << "]";
  }
  void LinkList(const lucompat_runtime::PluginArray<int>& links) {
    *this << "[";
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (i) *this << ", ";
      Name(links[i]);
    }
    *this << "]";
  }

  // An operation's name as the session file gives it.
  void Op(const Answer& a) {
    // The parts are joined as op:detail@number; a null detail or a negative number is left out.
    // Nothing is escaped here, so op and detail must not contain quotes or backslashes.
    _out.push_back('"');
    *this << a.op;
    if (a.detail) *this << ":" << a.detail;
    if (a.number >= 0) *this << "@" << a.number;
    _out.push_back('"');
  }

  // "fail": [...] and "results": {...} of a list of answers, each part only
  // when it has entries; `separator` goes before each part.
  void Answers(const AnswerList& list, const char* separator) {
    // The list is walked twice, once for E_FAIL, where the name alone says everything, and once
    // for the other results, which need their value. Each pass keeps the list's order, and the
    // opening bracket is written with the first entry so that an empty part leaves no trace.
    bool any = false;
    for (int at = list.first; at != kNull; at = At(at).next) {
      if (At(at).result != E_FAIL) continue;
      *this << (any ? ", " : separator) << (any ? "" : "\"fail\": [");
      any = true;
      Op(At(at));
    }
    if (any) *this << "]";
    any = false;
    for (int at = list.first; at != kNull; at = At(at).next) {
      if (At(at).result == E_FAIL) continue;
      *this << (any ? ", " : separator) << (any ? "" : "\"results\": { ");
      any = true;
      Op(At(at));
      *this << ": " << static_cast<long long>(At(at).result);
    }
    if (any) *this << " }";
  }

  // Whatever is not Builtin is written as a made-up type, so a caller must deal with Source::None
  // itself, as the objects loop in Write does.
  void TypeText(const TypeName& type) {
    if (type.source == TypeName::Source::Builtin) {
      Quoted(kBuiltins[type.index]);
    } else {
      _out.push_back('"');
      *this << "Type" << type.index;
      _out.push_back('"');
    }
  }

  void Write(const char* version);

 private:
  // `at` must be a real entry; loops over a list compare with kNull first.
  const Answer& At(int at) const { return _s.answers[static_cast<std::size_t>(at)]; }

  const CapturedSession& _s;
  Text& _out;
  lucompat_runtime::PluginArray<int> _numbers;  // each object's number among its kind
};

// _numbers is only appended to, so a Writer serves a single Write.
void Writer::Write(const char* version) {
  // Names by kind, numbered in the order the objects were met.
  if (!_numbers.reserve(_s.objects.size())) {
    // Without the numbers no object can be named, so nothing is written and the text is marked as
    // not whole.
    _out.MarkFailed();
    return;
  }
  // One counter for each of the eight kinds in TextOf, indexed by the enumerator's value; a
  // further kind needs a larger array. Kinds met as reference, instance, instance get the numbers
  // 1, 1, 2.
  int counts[8] = {};
  for (const CapturedObject& o : _s.objects) _numbers.push_back_in_room(++counts[static_cast<int>(o.kind)]);

  *this << "{\n  \"format\": \"lucompat-session/1\",\n";
  *this << "  \"captured\": { \"by\": \"LuCompatibilityCapture\", \"version\": ";
  Quoted(version);
  *this << ", \"entry\": " << (_s.ids_entry ? "\"ids\"" : "\"editor\"") << ", \"objects\": "
        << static_cast<long long>(_s.objects.size()) << ", \"handoff\": " << Bool(_s.handoff) << " },\n";
  *this << "  \"entry\": " << (_s.ids_entry ? "\"ids\"" : "\"editor\"") << ",\n";
  *this << "  \"rep_only\": " << Bool(_s.rep_only) << ",\n";

  *this << "  \"host\": {\n";
  *this << "    \"trace\": " << Bool(_s.trace) << ",\n";
  *this << "    \"frame\": " << Bool(_s.frame) << ",\n";
  if (_s.frame) {
    *this << "    \"workshop\": ";
    Quoted(_s.workshop.view());
    *this << ",\n";
  }
  *this << "    \"save_scope\": " << Bool(_s.save_scope) << ",\n";
  *this << "    \"process_any_minor\": " << Bool(_s.process_any_minor) << ",\n";
  *this << "    \"dws_support\": " << _s.dws_support << ",\n";
  if (_s.has_bsf_minors) *this << "    \"bsf_minors\": " << _s.bsf_minors << ",\n";
  *this << "    \"env\": {";
  if (_s.has_odt_out) {
    *this << " \"XKR_ODT_OUT\": ";
    Quoted(_s.odt_out.view());
    *this << " ";
  }
  *this << "}";
  Answers(_s.host_answers, ",\n    ");
  *this << "\n  },\n";

  if (_s.type_count > 0) {
    *this << "  \"types\": {";
    for (int i = 0; i < _s.type_count; ++i) {
      *this << (i ? ", " : " ");
      TypeText({TypeName::Source::MadeUp, _s.types[i].number});
      *this << ": ";
      // A parent below 0 means the type's answers implied no built-in parent.
      if (_s.types[i].parent >= 0)
        Quoted(kBuiltins[_s.types[i].parent]);
      else
        *this << "null";
    }
    *this << " },\n";
  }

  *this << "  \"objects\": {";
  for (std::size_t i = 0; i < _s.objects.size(); ++i) {
    const CapturedObject& o = _s.objects[i];
    const KindText kind = TextOf(o.kind);
    *this << (i ? ",\n    " : "\n    ");
    Name(static_cast<int>(i));
    *this << ": { \"kind\": \"" << kind.kind << "\"";
    // The type is left out only when the kind already implies it. An occurrence without a type has
    // none written, but a reference without one gets "type": null, since its kind has a default. A
    // made-up type is always written.
    const bool default_type = o.type.source == TypeName::Source::None ? kind.builtin < 0
                              : o.type.source == TypeName::Source::Builtin ? o.type.index == kind.builtin
                                                                           : false;
    if (!default_type) {
      *this << ", \"type\": ";
      if (o.type.source == TypeName::Source::None)
        *this << "null";
      else
        TypeText(o.type);
    }
    if (const char* status = StatusText(o.status))
      *this << ", \"status\": \"" << status << "\"";
    else if (o.status != 0)
      *this << ", \"status\": " << o.status;
    // Only false is written, so a missing "bsf" means true.
    if (!o.bsf) *this << ", \"bsf\": false";
    if (o.in_workspace) *this << ", \"workspace\": \"DWS\"";
    if (o.vexpart) *this << ", \"extension\": \"VEXPart\"";
    if (o.children.count != 0) {
      *this << ", \"children\": ";
      LinkList(o.children);
    }
    if (o.of != kNull) {
      *this << ", \"of\": ";
      Name(o.of);
    }
    if (o.instance != kNull) {
      *this << ", \"instance\": ";
      Name(o.instance);
    }
    if (o.reference != kNull) {
      *this << ", \"reference\": ";
      Name(o.reference);
    }
    // Unlike "children", this is written even when empty: [] says the object has publications to
    // ask for but listed none.
    if (o.has_publications) {
      *this << ", \"publications\": ";
      LinkList(o.publications);
    }
    // An empty list here is meaningful too: Open sets has_opens when an opening succeeded but
    // loaded nothing.
    if (o.has_opens) {
      *this << ", \"opens\": ";
      LinkList(o.opens);
    }
    Answers(o.answers, ", ");
    if (o.null_queries != 0) {
      *this << ", \"null\": [";
      bool first = true;
      for (int iface = 0; iface < kIfaceCount; ++iface) {
        // Bit i stands for interface i, as Describe sets it: a mask of 5 names interfaces 0 and 2.
        if ((o.null_queries >> iface & 1u) == 0) continue;
        *this << (first ? "" : ", ");
        first = false;
        // Built as an Answer so that the query is spelled as in "fail" and "results"; Op does not
        // write the result.
        Op(Answer{"QueryInterface", NameOf(iface), -1, S_OK});
      }
      *this << "]";
    }
    *this << " }";
  }
  *this << (_s.objects.empty() ? "}" : "\n  }");

  if (_s.has_roots) {
    *this << ",\n  \"editor\": { \"roots\": ";
    LinkList(_s.roots);
    *this << " }";
  }
  if (_s.ids_entry) {
    *this << ",\n  \"ids\": [";
    for (std::size_t i = 0; i < _s.ids.size(); ++i) {
      if (i) *this << ", ";
      // An id without an object has no entry under "objects", so it gets a name of its own from
      // its `missing` number, such as "Missing1".
      if (_s.ids[i].object == kNull) {
        _out.push_back('"');
        *this << "Missing" << _s.ids[i].missing;
        _out.push_back('"');
      } else {
        Name(_s.ids[i].object);
      }
    }
    *this << "]";
  }
  *this << "\n}\n";
}

}  // namespace

int DefaultBuiltin(Kind kind) { return TextOf(kind).builtin; }

void SessionText(const CapturedSession& session, const char* version, Text& out) {
  Writer(session, out).Write(version);
}

}  // namespace lucompat_capture
