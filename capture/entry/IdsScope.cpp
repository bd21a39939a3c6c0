// The identifier-list entry's scope: each identifier looked up as the engine
// looks it up, its object met without navigating it.
#include "Walk.h"

namespace lucompat_capture {

void Walk::Ids(VEXListValVEXPLMID& ids) {
  _navigate = false;
  for (int i = 1; i <= ids.Size(); ++i) {
    VEXPLMID& plm_id = ids[i];
    VEXIAdpPLMIdentificator* found = nullptr;
    const HRESULT looked_up = VEXPLMID::GetAdpIdentificatorFromPLMID(plm_id, found);
    Held<VEXIAdpPLMIdentificator> id(found);
    CapturedSession::Id entry;
    if (FAILED(looked_up) || !id) {
      if (looked_up != E_FAIL) {
        // An object answering with a result of its own; nothing else of it
        // can be asked.
        entry.object = static_cast<int>(_objects.size());
        _objects.emplace_back();
        Note(entry.object, "GetAdpIdentificatorFromPLMID", looked_up);
      } else {
        entry.missing = "Missing" + std::to_string(++_missing);
      }
      _session.ids.push_back(std::move(entry));
      continue;
    }
    int index = kNull;
    if (auto it = _known.find(id.get()); it != _known.end()) {
      index = it->second;
    } else {
      bool empty_lookup = false;
      std::optional<HRESULT> nav_tos;
      {
        VEXIPLMComponent_var component =
            QRTPLMServices::GetPLMCompFromAdpIdentificator(VEXIAdpPLMIdentificator_var(id.get()));
        if (!component) {
          empty_lookup = true;
          nav_tos = VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(plm_id, component);
        }
        if (!!component) {
          // The handle keeps its own reference; the walk takes one of its own.
          auto* c = static_cast<VEXBaseUnknown*>(component.GetPointer());
          c->AddRef();
          index = Meet(c, kComponent);
        }
      }
      if (index == kNull) {
        index = static_cast<int>(_objects.size());
        _objects.emplace_back();
      }
      Seen& o = _objects[static_cast<std::size_t>(index)];
      if (!o.identificator) {
        _known.emplace(id.get(), index);
        o.identificator = std::move(id);
      }
      // The component lookup finds nothing by itself for an object that is
      // no component.
      const bool component_refused = o.asked[kComponent] && FAILED(o.query[kComponent]);
      if (empty_lookup && !component_refused) Note(index, "GetPLMCompFromAdpIdentificator", E_FAIL);
      if (nav_tos && *nav_tos != S_OK && !(component_refused && *nav_tos == E_FAIL))
        Note(index, "GetPLMCompInNavTOS", *nav_tos);
      Probe(index);
    }
    if (looked_up != S_OK) Note(index, "GetAdpIdentificatorFromPLMID", looked_up);
    Seen& o = _objects[static_cast<std::size_t>(index)];
    if (!o.has_id_type) {
      const VEXPLMTypeH type(plm_id);
      o.id_type = Answers(type);
      o.has_id_type = true;
    }
    entry.object = index;
    _session.ids.push_back(std::move(entry));
  }
}

}  // namespace lucompat_capture
