// PLM services of the host: save state, versioning, design workspaces,
// run-time switches, component lookups, edited roots, the protected opener and
// the batch context. Out-pointers must be preset to null; a filled one carries
// one reference for the caller.
#pragma once

#include "VEXFrame.h"
#include "VEXHandles.h"
#include "VEXLists.h"
#include "VEXPLMInterfaces.h"
#include "VEXPLMTypes.h"
#include "VEXStrings.h"

struct VEXComponentIdData;
struct VEXPLMComponentDataData;
struct VEXOmbLifeCycleRootsBagData;
struct VEXAdpProtectedOpenerData;

/// To-do status of a component.
enum VEXPLMLogStatus : int {
  VEXPLMLogStatusError = -1,
  VEXPLMLogStatusNull = 0,
  VEXPLMLogStatusCreated = 1,
  VEXPLMLogStatusModified = 2,
  VEXPLMLogStatusDeleted = 3,
};

using VEXTosTodoLevel = int;

/// Identity of one component. Default construction gives an empty id.
class VEXHOST_API VEXComponentId {
 public:
  VEXComponentId();
  VEXComponentId(const VEXComponentId&) = delete;
  VEXComponentId& operator=(const VEXComponentId&) = delete;
  ~VEXComponentId();

  /// Fills `id` with the identity of `object`; negative on failure.
  static HRESULT Get(VEXBaseUnknown* object, VEXComponentId& id);
  /// True while the id refers to no component.
  bool IsNull() const;
  /// Writes the to-do status at `level`; negative on failure.
  HRESULT GetTodoStatus(VEXPLMLogStatus& status, VEXTosTodoLevel level) const;

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXComponentIdData* _data = nullptr;
};

class VEXHOST_API VEXPLMEnginesToolbox {
 public:
  /// The session's save scope, with one reference for the caller.
  static HRESULT GetSaveScope(VEXIPLMSaveScope*& scope);
};

/// Versioning questions; one object may serve many questions.
class VEXHOST_API VEXPLMClientCoreVersioningInfo {
 public:
  VEXPLMClientCoreVersioningInfo();
  ~VEXPLMClientCoreVersioningInfo();
  VEXPLMClientCoreVersioningInfo(const VEXPLMClientCoreVersioningInfo&) = delete;
  VEXPLMClientCoreVersioningInfo& operator=(const VEXPLMClientCoreVersioningInfo&) = delete;

  /// Sets `is_bsf` non-zero when `object` is the best-so-far minor version and
  /// to 0 when it is not; negative when the host cannot tell.
  HRESULT CheckIsBestSoFar(VEXBaseUnknown* object, unsigned char& is_bsf);
};

class VEXHOST_API PLMBatchObjectServices {
 public:
  /// Sets `has_non_bsf` non-zero when `ids` holds an object that is not the
  /// best-so-far minor version; fills the two lists with details.
  static HRESULT GetBSFMinors(const VEXListPtrVEXIAdpPLMIdentificator& ids, VEXListValVEXBoolean& is_bsf,
                              VEXListValVEXPLMID& non_bsf, unsigned char& has_non_bsf);
};

class VEXHOST_API PLMCoexDwsMgmtServices {
 public:
  /// Fills `in_reference` with the identificators of `ids` that belong to the
  /// reference rather than to a design workspace.
  static HRESULT IsAttachedToWorkspace(VEXIAdpPLMIdentificator* root, const VEXListValVEXIAdpPLMIdentificator_var& ids,
                                       VEXListValVEXIAdpPLMIdentificator_var& in_reference, VEXUnicodeString& workspace,
                                       VEXListValVEXIAdpPLMIdentificator_var& in_workspace, unsigned char mode);
};

class VEXHOST_API QRTRunTimeEnvironment {
 public:
  /// Non-zero when any minor version may be processed.
  static unsigned char IsProcessAnyMinorActive();
  /// Non-zero when design-workspace support is active.
  static int IsVEXQRT_DWSSuppActive();
};

class VEXHOST_API QRTPLMServices {
 public:
  /// Document extension of `component`.
  static VEXUnicodeString GetDocExtn(VEXIPLMComponent_var component);
  /// The component of `id`, or an empty handle.
  static VEXIPLMComponent_var GetPLMCompFromAdpIdentificator(const VEXIAdpPLMIdentificator_var& id);
};

class VEXHOST_API VEXImmRFLPLinkedObjectsPanelServices {
 public:
  /// Fills `component` when the host finds the component of `plm_id`.
  static HRESULT GetPLMCompInNavTOS(VEXPLMID& plm_id, VEXIPLMComponent_var& component);
};

class VEXHOST_API VEXPLMComponentInterfacesServices {
 public:
  /// Fills `roots` (expected empty) with the edited root components of
  /// `editor`, one reference each.
  static HRESULT GetEditedRootPLMComponents(VEXFrmEditor* editor, VEXListPtrVEXIPLMComponent& roots);
};

/// Components loaded by an opening, handed out one by one.
class VEXHOST_API VEXPLMComponentData {
 public:
  VEXPLMComponentData();
  ~VEXPLMComponentData();
  VEXPLMComponentData(const VEXPLMComponentData&) = delete;
  VEXPLMComponentData& operator=(const VEXPLMComponentData&) = delete;

  /// Exactly S_OK with a non-null *ppv: one more component, with a reference
  /// for the caller. Anything else: no more.
  HRESULT Next(const IID& iid, void** ppv);

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXPLMComponentDataData* _data;
};

/// Roots that openings of one command keep alive.
class VEXHOST_API VEXOmbLifeCycleRootsBag {
 public:
  VEXOmbLifeCycleRootsBag();
  ~VEXOmbLifeCycleRootsBag();
  VEXOmbLifeCycleRootsBag(const VEXOmbLifeCycleRootsBag&) = delete;
  VEXOmbLifeCycleRootsBag& operator=(const VEXOmbLifeCycleRootsBag&) = delete;

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXOmbLifeCycleRootsBagData* _data;
};

class VEXOmbLoadingModeRuleSet;

class VEXHOST_API VEXAdpProtectedCompletionParametersFactory {
 public:
  /// Completion parameters for authoring.
  static VEXIAdpProtectedCompletionParameters_var Authoring();
};

/// Opens PLM objects in the session, protected against failures.
class VEXHOST_API VEXAdpProtectedOpener {
 public:
  VEXAdpProtectedOpener(VEXIAdpProtectedCompletionParameters_var parameters, VEXIAdpErrorMonitor* monitor);
  ~VEXAdpProtectedOpener();
  VEXAdpProtectedOpener(const VEXAdpProtectedOpener&) = delete;
  VEXAdpProtectedOpener& operator=(const VEXAdpProtectedOpener&) = delete;

  /// Adds `id` to what is opened; does not keep a reference. E_INVALIDARG
  /// for null.
  HRESULT AddElement(VEXIAdpPLMIdentificator* id);
  /// Opens what was added; `data` then yields the loaded components.
  HRESULT CompleteAndOpen(VEXPLMComponentData& data, VEXOmbLifeCycleRootsBag& bag, VEXOmbLoadingModeRuleSet* rules);

 private:
  template <class>
  friend struct VEXHostImpl;
  VEXAdpProtectedOpenerData* _data;
};

class VEXIAdpPLMBatchObject;

/// Batch context of a PLM batch. Ordinary member functions; the caller keeps
/// ownership of the context.
class VEXHOST_API VEXIAdpPLMBatchContext {
 public:
  /// Makes `objects` the batch's selected objects; keeps no reference.
  HRESULT SetSelectedObjects(const VEXListPtrVEXIAdpPLMIdentificator& objects, int mode);
  /// A new batch object manager in `manager`, owned (and deleted) by the
  /// caller.
  HRESULT GetObjectManager(VEXIAdpPLMBatchObject*& manager, VEXUnicodeString* name);

 protected:
  VEXIAdpPLMBatchContext() = default;
  ~VEXIAdpPLMBatchContext() = default;
};

/// Batch object manager handed out by a batch context; the receiver deletes it.
class VEXHOST_API VEXIAdpPLMBatchObject {
 public:
  ~VEXIAdpPLMBatchObject();
  VEXIAdpPLMBatchObject(const VEXIAdpPLMBatchObject&) = delete;
  VEXIAdpPLMBatchObject& operator=(const VEXIAdpPLMBatchObject&) = delete;

  void SetDWSSupportModeType(int mode);

 private:
  friend class VEXIAdpPLMBatchContext;
  explicit VEXIAdpPLMBatchObject(VEXIAdpPLMBatchContext* context);
  VEXIAdpPLMBatchContext* _context;
};
