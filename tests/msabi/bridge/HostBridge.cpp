// The host contract's members in the Microsoft C++ ABI, each forwarded to the
// stand-in's member through the shim's C function (host_bridge.h). Built as
// the host's DLL that a Microsoft-ABI plug-in imports from: the contract's
// classes are exported from here, with their inline members and virtual
// tables in this ABI; the contract's data (the trace channel, the interface
// identifiers, the null repository name) are the stand-in's own, which this
// DLL's export table forwards to.
//
// An object the plug-in makes keeps the virtual table pointer of this ABI:
// the stand-in's constructors write theirs, which KeepTable puts back. Where
// a class's stand-in destructor does the work at one level of a hierarchy
// (the handles' and pointer lists' base, the value lists' own classes), the
// destructor of that level forwards to it; the others are empty, as in the
// stand-in, so that the compiler's call of each base destructor reaches the
// stand-in once.
#include "host_bridge.h"

#include "VEXHost.h"

namespace {

// Puts the object's virtual table pointer back when the stand-in is done.
class KeepTable {
 public:
  explicit KeepTable(void* object) : _slot(static_cast<void**>(object)), _table(*_slot) {}
  ~KeepTable() { *_slot = _table; }
  KeepTable(const KeepTable&) = delete;
  KeepTable& operator=(const KeepTable&) = delete;

 private:
  void** _slot;
  void* _table;
};

}  // namespace

// The interfaces' virtual tables, exported with their classes, name it for
// their pure virtual members: a call of one is a broken object.
extern "C" int _purecall() { __builtin_trap(); }

// Handles.
VEXBaseUnknown_var::VEXBaseUnknown_var(VEXBaseUnknown* p) {
  KeepTable keep(this);
  HostShim_Var_Construct(this, p);
}
VEXBaseUnknown_var::VEXBaseUnknown_var(const VEXBaseUnknown_var& other) {
  KeepTable keep(this);
  HostShim_Var_Copy(this, &other);
}
VEXBaseUnknown_var::~VEXBaseUnknown_var() { HostShim_Var_Destroy(this); }
VEXBaseUnknown_var& VEXBaseUnknown_var::operator=(const VEXBaseUnknown_var& other) {
  HostShim_Var_Assign(this, &other);
  return *this;
}
int VEXBaseUnknown_var::operator!() const { return HostShim_Var_Not(this); }
int VEXBaseUnknown_var::operator==(const VEXBaseUnknown* p) const { return HostShim_Var_Equal(this, p); }
int VEXBaseUnknown_var::operator!=(const VEXBaseUnknown* p) const { return HostShim_Var_NotEqual(this, p); }
IUnknown* VEXBaseUnknown_var::GetPointer() const { return static_cast<VEXBaseUnknown*>(HostShim_Var_GetPointer(this)); }
void VEXBaseUnknown_var::ThrowErrorNullVar() {
  HostShim_Var_ThrowErrorNullVar();
  __builtin_trap();
}
void VEXBaseUnknown_var::__CastTo(const IID& iid) { HostShim_Var_CastTo(this, &iid); }

VEXIPLMComponent_var::~VEXIPLMComponent_var() = default;
VEXIAdpPLMIdentificator_var::~VEXIAdpPLMIdentificator_var() = default;
VEXIAdpProtectedCompletionParameters_var::~VEXIAdpProtectedCompletionParameters_var() = default;
VEXIPLMNavReference_var::~VEXIPLMNavReference_var() = default;
VEXIPLMNavInstance_var::~VEXIPLMNavInstance_var() = default;
VEXIPLMNavRepInstance_var::~VEXIPLMNavRepInstance_var() = default;

// Pointer lists.
VEXRawCollPV::VEXRawCollPV(int initial_size) {
  KeepTable keep(this);
  HostShim_RawCollPV_Construct(this, initial_size);
}
VEXRawCollPV::VEXRawCollPV(const VEXRawCollPV& other) {
  KeepTable keep(this);
  HostShim_RawCollPV_Copy(this, &other);
}
VEXRawCollPV::~VEXRawCollPV() { HostShim_RawCollPV_Destroy(this); }
void VEXRawCollPV::RemoveAll(VEXCollec::MemoryHandling mode) { HostShim_RawCollPV_RemoveAll(this, mode); }
void VEXRawCollPV::OutOfRange(int i) const {
  HostShim_RawCollPV_OutOfRange(this, i);
  __builtin_trap();
}
void VEXRawCollPV::Grow() { HostShim_RawCollPV_Grow(this); }

VEXListPtrVEXBaseUnknown::~VEXListPtrVEXBaseUnknown() = default;
VEXListPtrVEXIAdpPLMIdentificator::~VEXListPtrVEXIAdpPLMIdentificator() = default;
VEXListPtrVEXIPLMComponent::~VEXListPtrVEXIPLMComponent() = default;
VEXListPtrVEXIPLMNavEntity::~VEXListPtrVEXIPLMNavEntity() = default;
VEXListPtrVEXIPLMNavOccurrence::~VEXListPtrVEXIPLMNavOccurrence() = default;
VEXListPtrVEXIPLMNavReference::~VEXListPtrVEXIPLMNavReference() = default;

// Value lists.
VEXOmxBaseArray::~VEXOmxBaseArray() = default;

VEXListValVEXPLMID::VEXListValVEXPLMID() {
  KeepTable keep(this);
  HostShim_ListValPLMID_Construct(this);
}
VEXListValVEXPLMID::~VEXListValVEXPLMID() { HostShim_ListValPLMID_Destroy(this); }
int VEXListValVEXPLMID::Size() const { return HostShim_ListValPLMID_Size(this); }
VEXPLMID& VEXListValVEXPLMID::operator[](int i) { return *static_cast<VEXPLMID*>(HostShim_ListValPLMID_At(this, i)); }

VEXListValVEXBoolean::VEXListValVEXBoolean() { HostShim_ListValBoolean_Construct(this); }
VEXListValVEXBoolean::~VEXListValVEXBoolean() { HostShim_ListValBoolean_Destroy(this); }

VEXListValVEXIAdpPLMIdentificator_var::VEXListValVEXIAdpPLMIdentificator_var() {
  KeepTable keep(this);
  HostShim_ListValIdentificatorVar_Construct(this);
}
VEXListValVEXIAdpPLMIdentificator_var::~VEXListValVEXIAdpPLMIdentificator_var() {
  HostShim_ListValIdentificatorVar_Destroy(this);
}
int VEXListValVEXIAdpPLMIdentificator_var::Size() const { return HostShim_ListValIdentificatorVar_Size(this); }
void VEXListValVEXIAdpPLMIdentificator_var::Append(const VEXIAdpPLMIdentificator_var& id) {
  HostShim_ListValIdentificatorVar_Append(this, &id);
}
void VEXListValVEXIAdpPLMIdentificator_var::RemoveAll(VEXCollec::MemoryHandling mode) {
  HostShim_ListValIdentificatorVar_RemoveAll(this, mode);
}

// Strings.
VEXUnicodeString::VEXUnicodeString(const char* text) { HostShim_UnicodeString_Construct(this, text); }
VEXUnicodeString::~VEXUnicodeString() { HostShim_UnicodeString_Destroy(this); }
VEXUnicodeString& VEXUnicodeString::operator=(const char* text) {
  HostShim_UnicodeString_Assign(this, text);
  return *this;
}
int VEXUnicodeString::operator==(const char* text) const { return HostShim_UnicodeString_Equal(this, text); }
int VEXUnicodeString::operator!=(const char* text) const { return HostShim_UnicodeString_NotEqual(this, text); }
VEXString::~VEXString() { HostShim_String_Destroy(this); }
VEXString::operator const char*() const { return HostShim_String_Text(this); }

// Trace functions.
#define HOST_BRIDGE_TRACE_FUNCTION(name, level) \
  void name(const char* format, ...) {          \
    va_list args;                               \
    va_start(args, format);                     \
    HostShim_Trace(level, format, args);        \
    va_end(args);                               \
  }
HOST_BRIDGE_TRACE_FUNCTION(TraceEnter, 0)
HOST_BRIDGE_TRACE_FUNCTION(TraceLeave, 1)
HOST_BRIDGE_TRACE_FUNCTION(TraceLog, 2)
HOST_BRIDGE_TRACE_FUNCTION(TraceWarning, 3)
HOST_BRIDGE_TRACE_FUNCTION(TraceError, 4)

// Frame, editor, environment, navigation guard.
VEXApplicationFrame* VEXApplicationFrame::GetFrame() {
  return static_cast<VEXApplicationFrame*>(HostShim_ApplicationFrame_GetFrame());
}
VEXFrmEditor* VEXFrmEditor::GetCurrentEditor() {
  return static_cast<VEXFrmEditor*>(HostShim_FrmEditor_GetCurrentEditor());
}
const char* VEXGetEnv(const char* name) { return HostShim_GetEnv(name); }
VEXPLMExtendedNavigationUnlocker::VEXPLMExtendedNavigationUnlocker(VEXPLMExtendedNavigationUnlockerMode mode) {
  HostShim_NavigationUnlocker_Construct(this, mode);
}
VEXPLMExtendedNavigationUnlocker::~VEXPLMExtendedNavigationUnlocker() { HostShim_NavigationUnlocker_Destroy(this); }

// PLM ids and types.
VEXPLMID::VEXPLMID(const VEXPLMID& other) { HostShim_PLMID_Copy(this, &other); }
VEXPLMID::~VEXPLMID() { HostShim_PLMID_Destroy(this); }
HRESULT VEXPLMID::GetAdpIdentificatorFromPLMID(const VEXPLMID& plm_id, VEXIAdpPLMIdentificator*& id) {
  return HostShim_PLMID_GetAdpIdentificatorFromPLMID(&plm_id, reinterpret_cast<void**>(&id));
}
HRESULT VEXPLMTypeDescriptor::IsKindOf(const VEXPLMTypeH& kind) const {
  return HostShim_PLMTypeDescriptor_IsKindOf(this, &kind);
}
VEXPLMTypeH::VEXPLMTypeH(const char* name, const VEXPLMRepositoryName& repository) {
  HostShim_PLMTypeH_ConstructNamed(this, name, &repository);
}
VEXPLMTypeH::VEXPLMTypeH(VEXIAdpType* type) { HostShim_PLMTypeH_ConstructFromType(this, type); }
VEXPLMTypeH::VEXPLMTypeH(const VEXPLMID& plm_id) { HostShim_PLMTypeH_ConstructFromPLMID(this, &plm_id); }
VEXPLMTypeH::~VEXPLMTypeH() { HostShim_PLMTypeH_Destroy(this); }

// Save state and versioning.
VEXComponentId::VEXComponentId() { HostShim_ComponentId_Construct(this); }
VEXComponentId::~VEXComponentId() { HostShim_ComponentId_Destroy(this); }
HRESULT VEXComponentId::Get(VEXBaseUnknown* object, VEXComponentId& id) {
  return HostShim_ComponentId_Get(object, &id);
}
bool VEXComponentId::IsNull() const { return HostShim_ComponentId_IsNull(this) != 0; }
HRESULT VEXComponentId::GetTodoStatus(VEXPLMLogStatus& status, VEXTosTodoLevel level) const {
  return HostShim_ComponentId_GetTodoStatus(this, reinterpret_cast<int*>(&status), level);
}
HRESULT VEXPLMEnginesToolbox::GetSaveScope(VEXIPLMSaveScope*& scope) {
  return HostShim_EnginesToolbox_GetSaveScope(reinterpret_cast<void**>(&scope));
}
VEXPLMClientCoreVersioningInfo::VEXPLMClientCoreVersioningInfo() { HostShim_VersioningInfo_Construct(this); }
VEXPLMClientCoreVersioningInfo::~VEXPLMClientCoreVersioningInfo() { HostShim_VersioningInfo_Destroy(this); }
HRESULT VEXPLMClientCoreVersioningInfo::CheckIsBestSoFar(VEXBaseUnknown* object, unsigned char& is_bsf) {
  return HostShim_VersioningInfo_CheckIsBestSoFar(this, object, &is_bsf);
}
HRESULT PLMBatchObjectServices::GetBSFMinors(const VEXListPtrVEXIAdpPLMIdentificator& ids, VEXListValVEXBoolean& is_bsf,
                                             VEXListValVEXPLMID& non_bsf, unsigned char& has_non_bsf) {
  return HostShim_BatchObjectServices_GetBSFMinors(&ids, &is_bsf, &non_bsf, &has_non_bsf);
}

// Design workspaces, run-time switches, component lookups, edited roots.
HRESULT PLMCoexDwsMgmtServices::IsAttachedToWorkspace(VEXIAdpPLMIdentificator* root,
                                                      const VEXListValVEXIAdpPLMIdentificator_var& ids,
                                                      VEXListValVEXIAdpPLMIdentificator_var& in_reference,
                                                      VEXUnicodeString& workspace,
                                                      VEXListValVEXIAdpPLMIdentificator_var& in_workspace,
                                                      unsigned char mode) {
  return HostShim_DwsMgmtServices_IsAttachedToWorkspace(root, &ids, &in_reference, &workspace, &in_workspace, mode);
}
unsigned char QRTRunTimeEnvironment::IsProcessAnyMinorActive() {
  return HostShim_RunTimeEnvironment_IsProcessAnyMinorActive();
}
int QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive() { return HostShim_RunTimeEnvironment_IsDWSSuppActive(); }
HRESULT VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(VEXPLMID& plm_id, VEXIPLMComponent_var& component) {
  return HostShim_LinkedObjectsPanelServices_GetPLMCompInNavTOS(&plm_id, &component);
}
HRESULT VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(VEXFrmEditor* editor,
                                                                      VEXListPtrVEXIPLMComponent& roots) {
  return HostShim_ComponentInterfacesServices_GetEditedRootPLMComponents(editor, &roots);
}

// Opening.
VEXPLMComponentData::VEXPLMComponentData() { HostShim_ComponentData_Construct(this); }
VEXPLMComponentData::~VEXPLMComponentData() { HostShim_ComponentData_Destroy(this); }
HRESULT VEXPLMComponentData::Next(const IID& iid, void** ppv) { return HostShim_ComponentData_Next(this, &iid, ppv); }
VEXOmbLifeCycleRootsBag::VEXOmbLifeCycleRootsBag() { HostShim_RootsBag_Construct(this); }
VEXOmbLifeCycleRootsBag::~VEXOmbLifeCycleRootsBag() { HostShim_RootsBag_Destroy(this); }
// The parameters are this constructor's to destroy (the compiler does, on
// return); the stand-in's constructor takes them as its caller's copy.
VEXAdpProtectedOpener::VEXAdpProtectedOpener(VEXIAdpProtectedCompletionParameters_var parameters,
                                             VEXIAdpErrorMonitor* monitor) {
  HostShim_ProtectedOpener_Construct(this, &parameters, monitor);
}
VEXAdpProtectedOpener::~VEXAdpProtectedOpener() { HostShim_ProtectedOpener_Destroy(this); }
HRESULT VEXAdpProtectedOpener::AddElement(VEXIAdpPLMIdentificator* id) {
  return HostShim_ProtectedOpener_AddElement(this, id);
}
HRESULT VEXAdpProtectedOpener::CompleteAndOpen(VEXPLMComponentData& data, VEXOmbLifeCycleRootsBag& bag,
                                               VEXOmbLoadingModeRuleSet* rules) {
  return HostShim_ProtectedOpener_CompleteAndOpen(this, &data, &bag, rules);
}

// Batch context.
HRESULT VEXIAdpPLMBatchContext::SetSelectedObjects(const VEXListPtrVEXIAdpPLMIdentificator& objects, int mode) {
  return HostShim_BatchContext_SetSelectedObjects(this, &objects, mode);
}
// The manager is the stand-in's, made on the process heap, where the
// plug-in's delete gives it back.
HRESULT VEXIAdpPLMBatchContext::GetObjectManager(VEXIAdpPLMBatchObject*& manager, VEXUnicodeString* name) {
  return HostShim_BatchContext_GetObjectManager(this, reinterpret_cast<void**>(&manager), name);
}
VEXIAdpPLMBatchObject::~VEXIAdpPLMBatchObject() { HostShim_BatchObject_Destroy(this); }
void VEXIAdpPLMBatchObject::SetDWSSupportModeType(int mode) { HostShim_BatchObject_SetDWSSupportModeType(this, mode); }
