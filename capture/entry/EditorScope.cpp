// The editor entry's scope: the current editor's edited roots, each expanded
// as far as its navigation reaches and opened when the engine would open it.
#include "Walk.h"

namespace lucompat_capture {

void Walk::Editor() {
  VEXFrmEditor* editor = VEXFrmEditor::GetCurrentEditor();
  if (!editor) return;
  VEXListPtrVEXIPLMComponent listed(0);
  const HRESULT hr = VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(editor, listed);
  NoteHost("GetEditedRootPLMComponents", hr);
  std::vector<Held<VEXBaseUnknown>> roots;
  const VEXListPtrVEXIPLMComponent& given = listed;
  for (int i = 1; i <= given.Size(); ++i) roots.emplace_back(static_cast<VEXBaseUnknown*>(given[i]));
  _session.roots.emplace();
  if (FAILED(hr)) return;
  VEXOmbLifeCycleRootsBag bag;
  // Root by root, as the engine expands them: the first root's scope is met
  // before the second root.
  for (Held<VEXBaseUnknown>& root : roots) {
    const int index = Meet(root.Take(), kComponent);
    _session.roots->push_back(index);
    if (index == kNull) continue;
    Drain();
    if (ExpansionFails(index)) Open(index, bag);
  }
}

}  // namespace lucompat_capture
