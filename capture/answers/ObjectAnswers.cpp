// What the walk asks of one object: its component's identificator, save
// state, best-so-far answer and document extension; its identificator's type
// and membership of a design workspace.
#include "Walk.h"

namespace lucompat_capture {

// The component goes first because its answers can supply the identificator tested next. The asked
// flags keep a repeated call from asking twice, and an object whose component turns up later is
// still asked then.
void Walk::Probe(int index) {
  Seen& o = At(index);
  if (o.ptr[kComponent] && !o.component_asked) AskComponent(index);
  if (Going() && o.identificator && !o.identificator_asked) AskIdentificator(index);
}

void Walk::AskComponent(int index) {
  Seen& o = At(index);
  o.component_asked = true;
  auto* component = static_cast<VEXIPLMComponent*>(o.ptr[kComponent]);

  VEXIAdpPLMIdentificator* id = nullptr;
  o.adp_id = component->GetAdpID(id);
  o.adp_id_asked = true;
  // Does not depend on GetAdpID's result, so a pointer that came with a failure code still has its
  // reference looked after.
  KeepIdentificator(index, Held<VEXIAdpPLMIdentificator>(id));
  if (!Going()) return;

  {
    VEXComponentId cid;
    const HRESULT got = VEXComponentId::Get(component, cid);
    if (got != S_OK) Note(index, "ComponentId", got);
    // A success code other than S_OK is noted above and its answer still used; a failure or a null
    // id leaves `status` at 0.
    if (SUCCEEDED(got) && !cid.IsNull()) {
      VEXPLMLogStatus status = VEXPLMLogStatusError;
      const HRESULT read = cid.GetTodoStatus(status, 0);
      if (read != S_OK) Note(index, "GetTodoStatus", read);
      if (SUCCEEDED(read)) o.status = static_cast<int>(status);
    }
  }
  {
    VEXPLMClientCoreVersioningInfo versioning;
    unsigned char bsf = 1;
    const HRESULT asked = versioning.CheckIsBestSoFar(component, bsf);
    if (asked != S_OK) Note(index, "CheckIsBestSoFar", asked);
    // On failure `bsf` stays true, and `bsf_failed` lets AskBestSoFar put the question to the
    // batch object service later.
    if (SUCCEEDED(asked))
      o.bsf = bsf != 0;
    else
      o.bsf_failed = true;
  }
  {
    const VEXUnicodeString extension = QRTPLMServices::GetDocExtn(VEXIPLMComponent_var(component));
    o.vexpart = extension == "VEXPart";
  }
}

void Walk::AskIdentificator(int index) {
  Seen& o = At(index);
  o.identificator_asked = true;
  VEXIAdpPLMIdentificator* id = o.identificator;
  VEXIAdpType* type = nullptr;
  const HRESULT typed = id->GetAdpType(type);
  if (typed != S_OK) Note(index, "GetAdpType", typed);
  // Tests the pointer, not the result, because AnswersOf gives back the reference the type
  // carries.
  if (type) {
    o.type = AnswersOf(type);
    o.has_type = true;
  }
  if (_workspace_mode >= 0) {
    VEXListValVEXIAdpPLMIdentificator_var ids, in_reference, in_workspace;
    ids.Append(VEXIAdpPLMIdentificator_var(id));
    VEXUnicodeString name("");
    const HRESULT hr = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, ids, in_reference, name, in_workspace,
                                                                     static_cast<unsigned char>(_workspace_mode));
    // An empty `in_reference` counts as membership: size 0 gives true, size 1 gives false, and a
    // failed call leaves it false.
    if (SUCCEEDED(hr)) o.in_workspace = in_reference.Size() == 0;
  }
}

}  // namespace lucompat_capture
