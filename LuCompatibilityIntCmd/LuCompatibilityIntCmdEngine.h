// LuCompatibilityIntCmdEngine decides whether the data a user is about to
// export may be handed over, and hands the retained objects to a PLM batch
// context.
//
// One command creates one engine, calls one check entry (CheckObjectsInEditor
// or CheckObjectsInUX), reads the message key, may call SetPLMContext, and
// destroys the engine. Everything runs on the caller's thread.
//
// Ownership:
// - The identificator list holds one reference per non-null element, owned by
//   the engine and released by the destructor (or by the next editor check).
// - The component list holds one reference per element only while an editor
//   check runs; it is empty otherwise.
// - Nothing passed to a method is kept after it returns.
#pragma once

#include <cstddef>

#include "LuCompatibilityIntCmdExport.h"
#include "VEXHost.h"

class LUCOMPAT_API LuCompatibilityIntCmdEngine {
 public:
  LuCompatibilityIntCmdEngine();
  virtual ~LuCompatibilityIntCmdEngine();

  LuCompatibilityIntCmdEngine(const LuCompatibilityIntCmdEngine&) = delete;
  LuCompatibilityIntCmdEngine& operator=(const LuCompatibilityIntCmdEngine&) = delete;

#if defined(_WIN32)
  // The Windows library has no C++ run-time whose heap a caller's `new` would
  // share with the destructor's `delete`, which runs inside the library: an
  // engine made with `new` takes its memory from the library's heap, and
  // `delete` gives it back there. `new` gives null, and constructs nothing,
  // when the heap has no room.
  static void* operator new(std::size_t bytes) noexcept;
  static void* operator new[](std::size_t bytes) noexcept;
  static void operator delete(void* engine) noexcept;
  static void operator delete[](void* engines) noexcept;
#endif

  // Core-type filter and batch hand-off.

  /// Appends to `output` (which must be empty) the elements of `input` whose
  /// type is a PLM core kind, in input order, without adding references.
  /// E_FAIL when `input` is empty or `output` is not.
  HRESULT PLMCoreFilter(const VEXListPtrVEXIAdpPLMIdentificator& input, VEXListPtrVEXIAdpPLMIdentificator& output);
  /// 1 when `list` is not empty and none of its elements is of a core kind.
  unsigned char CheckIfObjsAreNotERType(const VEXListPtrVEXIAdpPLMIdentificator& list, int unused);
  /// Appends the identificator of every id that has one to the engine's
  /// identificator list, which takes over its reference. Always S_OK.
  HRESULT SetPLMIdsInPLMContext(VEXListValVEXPLMID& ids);
  /// Hands the core-kind subset of the identificator list to `context` as its
  /// selected objects; the engine keeps its references.
  HRESULT SetPLMContext(VEXIAdpPLMBatchContext* context);

  // Verdict.

  /// Runs the tests in order on `components` (only read) and writes the key of
  /// the first that fails, or "No_Err". E_FAIL, key untouched, when unsaved
  /// changes cannot be detected.
  HRESULT CheckObjects(VEXListPtrVEXBaseUnknown& components, VEXUnicodeString& key, unsigned char rep_only);
  /// S_OK with `dirty` 1 when a component has unsaved changes, 0 otherwise;
  /// E_INVALIDARG (dirty untouched) for an empty list or no save scope.
  HRESULT DetectDirtyComponents(const VEXListPtrVEXBaseUnknown& components, unsigned char& dirty);
  /// 1 when the component's to-do status is created, modified or deleted.
  unsigned char IsDirty(VEXComponentId& id);
  /// Non-zero when every reference and representation reference of
  /// `components` is the best-so-far minor version.
  unsigned char CheckIfObjsAreBSF(VEXListPtrVEXBaseUnknown& components);
  /// 1 when the identificator list lies in design workspaces in a way that
  /// forbids the export.
  unsigned char CheckIfObjsBelongToDWS();

  // Scope collection. Every component appended to an output list carries one
  // reference for the list's owner.

  /// Appends `root` (with a reference added) and everything below it,
  /// breadth-first, to `components`.
  HRESULT GetComponentsUnderRoot(VEXIPLMComponent* root, VEXListPtrVEXIPLMComponent& components);
  /// Expands one level of a reference tree; the next level's references go to
  /// `next_level` with their references.
  HRESULT CheckUnderReference(VEXListPtrVEXIPLMNavReference& level, VEXListPtrVEXIPLMComponent& components,
                              VEXListPtrVEXIPLMNavReference& next_level);
  /// Expands one level of an occurrence tree; the child occurrences passed on
  /// go to `next_level` with their references.
  HRESULT CheckUnderOccurrence(VEXListPtrVEXIPLMNavOccurrence& level, VEXListPtrVEXIPLMComponent& components,
                               VEXListPtrVEXIPLMNavOccurrence& next_level);
  /// Appends the components of the publications of `entity`.
  HRESULT BrowsePublications(VEXIPLMNavEntity* entity, VEXListPtrVEXIPLMComponent& components);
  /// Appends the components of the publications of `reference`.
  HRESULT BrowsePublications(VEXIPLMNavReference_var reference, VEXListPtrVEXIPLMComponent& components);

  // Check entries.

  /// Checks the objects that `ids` names, leaving documents out.
  HRESULT CheckObjectsInUX(VEXListValVEXPLMID& ids, VEXUnicodeString& key, unsigned char rep_only);
  /// Checks the content of the current editor.
  HRESULT CheckObjectsInEditor(VEXUnicodeString& key, unsigned char rep_only);

 private:
  HRESULT BrowsePublicationsInternal(PLMIPublications* publications, VEXListPtrVEXIPLMComponent& components);

  VEXListPtrVEXIAdpPLMIdentificator _identificators;
  VEXListPtrVEXIPLMComponent _components;
  unsigned char _occurrenceMode;
};

/// Marker of the library: returns 1.
extern "C" LUCOMPAT_API int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd();
