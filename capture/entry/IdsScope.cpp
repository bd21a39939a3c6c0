// The identifier-list entry's scope: each identifier looked up as the engine
// looks it up, its object met without navigating it.
#include "Walk.h"

#include <utility>

namespace lucompat_capture {

void Walk::Ids(VEXListValVEXPLMID& ids) {
  _navigate = false;
  for (int i = 1; i <= ids.Size() && Going(); ++i) {
    VEXPLMID& plm_id = ids[i];
    VEXIAdpPLMIdentificator* found = nullptr;
    const HRESULT looked_up = VEXPLMID::GetAdpIdentificatorFromPLMID(plm_id, found);
    Held<VEXIAdpPLMIdentificator> id(found);
    CapturedId entry;
    if (FAILED(looked_up) || !id) {
      if (looked_up != E_FAIL) {
        // An object answering with a result of its own; nothing else of it
        // can be asked.
        entry.object = AddObject();
        if (entry.object == kNull) return;
        Note(entry.object, "GetAdpIdentificatorFromPLMID", looked_up);
      } else {
        entry.missing = ++_missing;
      }
      if (!_session.ids.push_back(entry)) _session.NoRoom();
      continue;
    }
    int index = _known.Find(id.get());
    if (index == kNull) {
      bool empty_lookup = false;
      bool asked_nav_tos = false;
      HRESULT nav_tos = S_OK;
      {
        VEXIPLMComponent_var component =
            QRTPLMServices::GetPLMCompFromAdpIdentificator(VEXIAdpPLMIdentificator_var(id.get()));
        if (!component) {
          empty_lookup = true;
          asked_nav_tos = true;
          nav_tos = VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(plm_id, component);
        }
        if (!!component) {
          // The handle keeps its own reference; the walk takes one of its own.
          auto* c = static_cast<VEXBaseUnknown*>(component.GetPointer());
          c->AddRef();
          index = Meet(c, kComponent);
        }
      }
      if (!Going()) return;
      if (index == kNull) index = AddObject();
      if (index == kNull) return;
      KeepIdentificator(index, std::move(id));
      if (!Going()) return;
      const Seen& o = At(index);
      // The component lookup finds nothing by itself for an object that is
      // no component.
      const bool component_refused = o.asked[kComponent] && FAILED(o.query[kComponent]);
      if (empty_lookup && !component_refused) Note(index, "GetPLMCompFromAdpIdentificator", E_FAIL);
      if (asked_nav_tos && nav_tos != S_OK && !(component_refused && nav_tos == E_FAIL))
        Note(index, "GetPLMCompInNavTOS", nav_tos);
      Probe(index);
    }
    if (looked_up != S_OK) Note(index, "GetAdpIdentificatorFromPLMID", looked_up);
    Seen& o = At(index);
    if (!o.has_id_type) {
      const VEXPLMTypeH type(plm_id);
      o.id_type = Answers(type);
      o.has_id_type = true;
    }
    entry.object = index;
    if (!_session.ids.push_back(entry)) _session.NoRoom();
  }
}

}  // namespace lucompat_capture
