// The editor entry's scope: the current editor's edited roots, each expanded
// as far as its navigation reaches and opened when the engine would open it.
#include "Walk.h"

namespace lucompat_capture {

void Walk::Editor() {
  if (!Going()) return;
  VEXFrmEditor* editor = VEXFrmEditor::GetCurrentEditor();
  if (!editor) return;
  VEXListPtrVEXIPLMComponent listed(0);
  const HRESULT hr = VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(editor, listed);
  NoteHost("GetEditedRootPLMComponents", hr);
  const VEXListPtrVEXIPLMComponent& roots = listed;
  _session.has_roots = true;
  if (FAILED(hr) || !Going()) {
    for (int i = 1; i <= roots.Size(); ++i) Held<VEXBaseUnknown> given_back(roots[i]);
    return;
  }
  VEXOmbLifeCycleRootsBag bag;
  // Root by root, as the engine expands them: the first root's scope is met
  // before the second root. Past a failure Meet gives each root back.
  for (int i = 1; i <= roots.Size(); ++i) {
    const int index = Meet(roots[i], kComponent);
    if (Going() && !_session.roots.push_back(index)) _session.NoRoom();
    if (index == kNull || !Going()) continue;
    Drain();
    if (Going() && ExpansionFails(index) && Going()) Open(index, bag);
  }
}

}  // namespace lucompat_capture
