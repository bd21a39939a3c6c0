// What the session file says of each object the walk met: its kind, from the
// interfaces it offered and what it led to; its type, by its answers; and the
// answers a replay would not give by itself.
#include "Walk.h"
#include "writing/SessionText.h"

namespace lucompat_capture {

void Walk::Describe() {
  // Types by their answers: a built-in type by its name, any other by a
  // made-up name, one per parent its answers imply.
  int made_up[kBuiltinCount + 1] = {};  // by parent's index + 1: the type's number, 0 for none yet
  auto type_name = [&](const TypeAnswers& a) -> TypeName {
    if (a.builtin >= 0 && a.exact) return {TypeName::Source::Builtin, a.builtin};
    int& number = made_up[a.builtin + 1];
    if (number == 0) {
      number = ++_session.type_count;
      _session.types[number - 1] = MadeUpType{number, a.builtin};
    }
    return {TypeName::Source::MadeUp, number};
  };
  auto default_type = [](Kind kind) { return TypeName{TypeName::Source::Builtin, DefaultBuiltin(kind)}; };

  if (!_session.objects.reserve(_objects.size())) return _session.NoRoom();
  for (std::size_t index = 0; index < _objects.size(); ++index) {
    Seen& o = _objects[index];
    CapturedObject out;
    const bool publications = o.offers[kPublications] || o.publications_known;
    if (o.offers[kNavReference])
      out.kind = Kind::Reference;
    else if (o.offers[kNavInstance])
      out.kind = Kind::Instance;
    else if (o.offers[kNavRepReference] || o.offers[kNavEntity])
      out.kind = Kind::RepReference;
    else if (o.offers[kNavRepInstance])
      out.kind = Kind::RepInstance;
    else if (o.offers[kNavOccurrence])
      out.kind = Kind::Occurrence;
    else if (o.offers[kPublication])
      out.kind = Kind::Publication;
    else if (o.children.count != 0)
      out.kind = o.query[kNavReference] != kNoInterface || o.query[kNavOccurrence] == kNoInterface ? Kind::Reference
                                                                                                   : Kind::Occurrence;
    else if (o.instance != kNull || o.reference != kNull)
      out.kind = Kind::Occurrence;
    else if (publications)
      out.kind = o.query[kNavReference] != kNoInterface || o.query[kNavRepReference] == kNoInterface
                     ? Kind::Reference
                     : Kind::RepReference;
    else
      out.kind = Kind::Other;

    const TypeAnswers* answers = o.has_type ? &o.type : o.has_id_type ? &o.id_type : nullptr;
    if (o.identificator) {
      if (answers && out.kind == Kind::Other && answers->builtin == kDocument && answers->exact)
        out.kind = Kind::Document;
      if (answers)
        out.type = type_name(*answers);
      else if (DefaultBuiltin(out.kind) >= 0)
        out.type = default_type(out.kind);
      else
        out.type = type_name(TypeAnswers{});
      if (o.adp_id_asked && o.adp_id != S_OK) Note(static_cast<int>(index), "GetAdpID", o.adp_id);
    } else if (o.adp_id_asked) {
      // Without an identificator GetAdpID fails by itself with E_FAIL.
      if (o.adp_id != E_FAIL) Note(static_cast<int>(index), "GetAdpID", o.adp_id);
    } else if (DefaultBuiltin(out.kind) >= 0) {
      out.type = default_type(out.kind);
    }

    for (int i = 0; i < kIfaces; ++i) {
      if (!o.asked[i]) continue;
      const HRESULT hr = o.query[i];
      const Answer op{"QueryInterface", NameOf(i), -1, hr};
      if (o.answered_null[i]) {
        // A replay answers the query with S_OK and no pointer whatever the
        // kind offers, then with the result the host gave.
        out.null_queries |= 1u << i;
        if (hr != S_OK) Note(static_cast<int>(index), op);
      } else if (KindOffers(out.kind, i, publications)) {
        if (hr != S_OK) Note(static_cast<int>(index), op);
      } else if (FAILED(hr) && hr != kNoInterface) {
        Note(static_cast<int>(index), op);
      }
    }

    out.status = o.status;
    out.bsf = o.bsf;
    out.in_workspace = o.in_workspace;
    out.vexpart = o.vexpart;
    out.children = o.children;
    out.of = o.of;
    out.instance = o.instance;
    out.reference = o.reference;
    out.has_publications = publications;
    if (publications) out.publications = o.publications;
    out.has_opens = o.has_opens;
    out.opens = o.opens;
    out.answers = o.answers;
    _session.objects.push_back_in_room(out);
  }
}

}  // namespace lucompat_capture
