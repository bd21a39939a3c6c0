// What the walk asks of the host as a whole: the host-wide answers, the mode
// design workspaces answer in, the hand-off's questions of a batch context
// and the batch object service's best so far.
#include "Walk.h"
#include "writing/Text.h"

namespace lucompat_capture {

void ReadHost(CapturedSession& s) {
  s.trace = BatchTrace.ActivityIndicator != nullptr && *BatchTrace.ActivityIndicator != 0;
  if (VEXApplicationFrame* frame = VEXApplicationFrame::GetFrame()) {
    s.frame = true;
    // The name the frame returns lives until the end of the statement.
    s.workshop += ViewOf(frame->GetCurrentWorkshop());
  } else {
    s.frame = false;
  }
  if (const char* value = VEXGetEnv("XKR_ODT_OUT")) {
    s.has_odt_out = true;
    s.odt_out += ViewOf(value);
  }
  VEXIPLMSaveScope* scope = nullptr;
  VEXPLMEnginesToolbox::GetSaveScope(scope);
  s.save_scope = scope != nullptr;
  if (scope) scope->Release();
  s.process_any_minor = QRTRunTimeEnvironment::IsProcessAnyMinorActive() != 0;
  s.dws_support = QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive();
}

void Walk::AskWorkspaceMode() {
  // Membership of a design workspace is asked object by object, in the first
  // mode the host answers.
  for (const int mode : {1, 0}) {
    if (!Going()) return;
    const VEXListValVEXIAdpPLMIdentificator_var none;
    VEXListValVEXIAdpPLMIdentificator_var in_reference, in_workspace;
    VEXUnicodeString name("");
    const HRESULT hr = PLMCoexDwsMgmtServices::IsAttachedToWorkspace(nullptr, none, in_reference, name, in_workspace,
                                                                     static_cast<unsigned char>(mode));
    NoteHost(mode == 1 ? "IsAttachedToWorkspace@1" : "IsAttachedToWorkspace@0", hr);
    if (SUCCEEDED(hr) && _workspace_mode < 0) _workspace_mode = mode;
  }
}

void Walk::Handoff(VEXIAdpPLMBatchContext* context) {
  if (!context || !Going()) return;
  _session.handoff = true;
  const VEXListPtrVEXIAdpPLMIdentificator none(0);
  NoteHost("SetSelectedObjects", context->SetSelectedObjects(none, 0));
  VEXIAdpPLMBatchObject* manager = nullptr;
  VEXUnicodeString name("");
  NoteHost("GetObjectManager", context->GetObjectManager(manager, &name));
  delete manager;
}

bool Walk::AskBsfMinors(VEXIAdpPLMIdentificator* id, unsigned char& byte) {
  VEXListPtrVEXIAdpPLMIdentificator ids(0);
  if (id) ids.Append(id);
  VEXListValVEXBoolean is_bsf;
  VEXListValVEXPLMID non_bsf;
  byte = 0;
  const HRESULT hr = PLMBatchObjectServices::GetBSFMinors(ids, is_bsf, non_bsf, byte);
  NoteHost("GetBSFMinors", hr);
  return SUCCEEDED(hr);
}

void Walk::AskBestSoFar() {
  // The batch object service answers for the objects the versioning service
  // could not answer for, unless it answers one byte whatever it is asked.
  unsigned char byte = 0;
  if (!AskBsfMinors(nullptr, byte)) return;
  bool forced = byte != 0;
  int forced_byte = byte;
  for (Seen& o : _objects) {
    if (forced || !Going()) break;
    if (!o.bsf && !o.bsf_failed && o.identificator && AskBsfMinors(o.identificator, byte) && byte == 0) {
      forced = true;
      forced_byte = 0;
    }
  }
  _session.has_bsf_minors = forced;
  _session.bsf_minors = forced ? forced_byte : 0;
  if (!forced)
    for (Seen& o : _objects)
      if (Going() && o.bsf_failed && o.identificator && AskBsfMinors(o.identificator, byte)) o.bsf = byte == 0;
}

}  // namespace lucompat_capture
