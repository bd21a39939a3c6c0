// The stand-in's members as C functions, for the host bridge of a
// Microsoft-ABI plug-in (host_bridge.h). Each calls the member on the object
// the plug-in made, in place; nothing here adds a host call of its own.
#include "host_bridge.h"

#include <new>

#include "VEXHost.h"
#include "hostsim/trace.h"

namespace {

// Reads a raw address as a T without any check or pointer adjustment. The caller must pass the
// address of the T object itself, and for a base class the address of that base part.
template <class T>
T& As(void* p) {
  return *static_cast<T*>(p);
}
// Chosen when the bridge passes a const pointer, so constness carries through to the member
// called.
template <class T>
const T& As(const void* p) {
  return *static_cast<const T*>(p);
}

// The protected members, reached as a derived class of the stand-in's would.
struct Handle : VEXBaseUnknown_var {
  using VEXBaseUnknown_var::__CastTo;
};
// Adds no data of its own, so a list built as a PointerList can afterwards be used and destroyed
// as a plain VEXRawCollPV.
struct PointerList : VEXRawCollPV {
  using VEXRawCollPV::VEXRawCollPV;
};

// The pointer lists' private members, which the contract's inline Append and
// Slot call: named through explicit instantiation, which the language exempts
// from access checking.
template <class Tag, typename Tag::type Member>
struct Expose {
  // Instantiating Expose defines this friend as an ordinary function in the enclosing namespace,
  // with the member pointer baked in as its return value.
  friend typename Tag::type MemberOf(Tag) { return Member; }
};
// The tag carries the member's exact type and declares the friend, so that a call with a GrowTag
// argument finds MemberOf by argument-dependent lookup.
struct GrowTag {
  using type = void (VEXRawCollPV::*)();
  friend type MemberOf(GrowTag);
};
// The const belongs to the member's type; without it the pointer to OutOfRange would not match.
struct OutOfRangeTag {
  using type = void (VEXRawCollPV::*)(int) const;
  friend type MemberOf(OutOfRangeTag);
};
// These two instantiations also supply the bodies of the MemberOf overloads. Without them the
// calls below would compile but fail to link.
template struct Expose<GrowTag, &VEXRawCollPV::Grow>;
template struct Expose<OutOfRangeTag, &VEXRawCollPV::OutOfRange>;

}  // namespace

// The members that take a class by value, by their machine-level signature
// in the GNU ABI: a class returned by value is built at the address passed
// first, a class passed by value is the caller's copy, passed by address and
// destroyed by the caller (here, the bridge). Calling them through C++ would
// make a second copy, with a reference of its own.
extern "C" {
void StandIn_GetDocExtn(void* result,
                        void* component) __asm__("_ZN14QRTPLMServices10GetDocExtnE20VEXIPLMComponent_var");
// C1 in the symbol marks the complete-object constructor of the Itanium C++ ABI. It takes the
// address of the raw storage as its hidden first argument, followed by the declared parameters.
void StandIn_ProtectedOpener(void* self, void* parameters, void* monitor) __asm__(
    "_ZN21VEXAdpProtectedOpenerC1E40VEXIAdpProtectedCompletionParameters_varP19VEXIAdpErrorMonitor");
}

// Handles.
void HostShim_Var_Construct(void* self, void* pointer) {
  // Placement new builds the handle in storage the bridge owns. As with each Construct and Copy
  // function here, that storage must be unused, large enough and aligned for the type, and the
  // matching Destroy function must end the object's life.
  new (self) VEXBaseUnknown_var(static_cast<VEXBaseUnknown*>(pointer));
}
void HostShim_Var_Copy(void* self, const void* other) { new (self) VEXBaseUnknown_var(As<VEXBaseUnknown_var>(other)); }
void HostShim_Var_Destroy(void* self) { As<VEXBaseUnknown_var>(self).VEXBaseUnknown_var::~VEXBaseUnknown_var(); }
// Unlike Copy, this needs a handle already constructed at `self`, because the assignment deals
// with the value it held before.
void HostShim_Var_Assign(void* self, const void* other) {
  As<VEXBaseUnknown_var>(self) = As<VEXBaseUnknown_var>(other);
}
int HostShim_Var_Not(const void* self) { return !As<VEXBaseUnknown_var>(self); }
// The cast gives the comparison a typed pointer, so `pointer` must be the address of the
// VEXBaseUnknown part and not of some other interface of the object.
int HostShim_Var_Equal(const void* self, const void* pointer) {
  return As<VEXBaseUnknown_var>(self) == static_cast<const VEXBaseUnknown*>(pointer);
}
int HostShim_Var_NotEqual(const void* self, const void* pointer) {
  return As<VEXBaseUnknown_var>(self) != static_cast<const VEXBaseUnknown*>(pointer);
}
void* HostShim_Var_GetPointer(const void* self) { return As<VEXBaseUnknown_var>(self).GetPointer(); }
// Viewing the handle as a Handle makes the protected __CastTo callable. The handle itself is
// changed in place, with `iid` read as a COM-style IID.
void HostShim_Var_CastTo(void* self, const void* iid) { As<Handle>(self).__CastTo(As<IID>(iid)); }
void HostShim_Var_ThrowErrorNullVar() { VEXBaseUnknown_var::ThrowErrorNullVar(); }

// Pointer lists.
void HostShim_RawCollPV_Construct(void* self, int initial_size) { new (self) PointerList(initial_size); }
// PointerList's implicit copy constructor copies the base part, which is all the data there is.
// `other` may therefore be a list that was made as a plain VEXRawCollPV.
void HostShim_RawCollPV_Copy(void* self, const void* other) { new (self) PointerList(As<PointerList>(other)); }
void HostShim_RawCollPV_Destroy(void* self) { As<VEXRawCollPV>(self).VEXRawCollPV::~VEXRawCollPV(); }
// The mode crosses as an int and is cast unchecked, so both sides must number the MemoryHandling
// values alike.
void HostShim_RawCollPV_RemoveAll(void* self, int mode) {
  As<VEXRawCollPV>(self).RemoveAll(static_cast<VEXCollec::MemoryHandling>(mode));
}
// The empty tag object only selects the MemberOf overload; the pointer it returns is then applied
// to the list.
void HostShim_RawCollPV_OutOfRange(const void* self, int i) { (As<VEXRawCollPV>(self).*MemberOf(OutOfRangeTag{}))(i); }
void HostShim_RawCollPV_Grow(void* self) { (As<VEXRawCollPV>(self).*MemberOf(GrowTag{}))(); }

// Value lists.
void HostShim_ListValPLMID_Construct(void* self) { new (self) VEXListValVEXPLMID; }
void HostShim_ListValPLMID_Destroy(void* self) {
  As<VEXListValVEXPLMID>(self).VEXListValVEXPLMID::~VEXListValVEXPLMID();
}
int HostShim_ListValPLMID_Size(const void* self) { return As<VEXListValVEXPLMID>(self).VEXListValVEXPLMID::Size(); }
// Returns the address of the list's own element, so what the bridge writes there changes the list.
// The index is passed on unchanged, under the list's own numbering.
void* HostShim_ListValPLMID_At(void* self, int i) { return &As<VEXListValVEXPLMID>(self)[i]; }
void HostShim_ListValBoolean_Construct(void* self) { new (self) VEXListValVEXBoolean; }
void HostShim_ListValBoolean_Destroy(void* self) { As<VEXListValVEXBoolean>(self).~VEXListValVEXBoolean(); }
void HostShim_ListValIdentificatorVar_Construct(void* self) { new (self) VEXListValVEXIAdpPLMIdentificator_var; }
// The alias gives the long class name a short form that can also be written in the qualified
// destructor call.
void HostShim_ListValIdentificatorVar_Destroy(void* self) {
  using List = VEXListValVEXIAdpPLMIdentificator_var;
  As<List>(self).List::~List();
}
int HostShim_ListValIdentificatorVar_Size(const void* self) {
  using List = VEXListValVEXIAdpPLMIdentificator_var;
  return As<List>(self).List::Size();
}
// `id` is the address of a handle, not the identificator's own pointer; mixing the two would make
// As read the wrong object.
void HostShim_ListValIdentificatorVar_Append(void* self, const void* id) {
  As<VEXListValVEXIAdpPLMIdentificator_var>(self).Append(As<VEXIAdpPLMIdentificator_var>(id));
}
void HostShim_ListValIdentificatorVar_RemoveAll(void* self, int mode) {
  As<VEXListValVEXIAdpPLMIdentificator_var>(self).RemoveAll(static_cast<VEXCollec::MemoryHandling>(mode));
}

// Strings.
void HostShim_UnicodeString_Construct(void* self, const char* text) { new (self) VEXUnicodeString(text); }
void HostShim_UnicodeString_Destroy(void* self) { As<VEXUnicodeString>(self).~VEXUnicodeString(); }
// Assigns to an existing string, so Construct must have run on `self` first.
void HostShim_UnicodeString_Assign(void* self, const char* text) { As<VEXUnicodeString>(self) = text; }
int HostShim_UnicodeString_Equal(const void* self, const char* text) { return As<VEXUnicodeString>(self) == text; }
int HostShim_UnicodeString_NotEqual(const void* self, const char* text) { return As<VEXUnicodeString>(self) != text; }
void HostShim_String_Destroy(void* self) { As<VEXString>(self).~VEXString(); }
// Relies on VEXString's implicit conversion to const char*. The pointer is handed on as it is,
// without copying the text.
const char* HostShim_String_Text(const void* self) { return As<VEXString>(self); }

// Trace functions.
void HostShim_Trace(int level, const char* format, va_list args) {
  // `args` is a list the caller has already started, so va_start and va_end stay with the caller,
  // who must not read further arguments from it after this call.
  hostsim::EmitTrace(static_cast<hostsim::TraceLevel>(level), format, args);
}

// Frame, editor, environment, navigation guard.
void* HostShim_ApplicationFrame_GetFrame() { return VEXApplicationFrame::GetFrame(); }
// `result` must be raw storage: the returned string is constructed there, and the receiver ends it
// with HostShim_String_Destroy.
void HostShim_ApplicationFrame_GetCurrentWorkshop(void* self, void* result) {
  new (result) VEXString(As<VEXApplicationFrame>(self).GetCurrentWorkshop());
}
void* HostShim_FrmEditor_GetCurrentEditor() { return VEXFrmEditor::GetCurrentEditor(); }
const char* HostShim_GetEnv(const char* name) { return VEXGetEnv(name); }
// The guard lasts from this call until HostShim_NavigationUnlocker_Destroy, so the bridge has to
// pair the two even when it leaves a scope early.
void HostShim_NavigationUnlocker_Construct(void* self, int mode) {
  new (self) VEXPLMExtendedNavigationUnlocker(static_cast<VEXPLMExtendedNavigationUnlockerMode>(mode));
}
void HostShim_NavigationUnlocker_Destroy(void* self) {
  As<VEXPLMExtendedNavigationUnlocker>(self).~VEXPLMExtendedNavigationUnlocker();
}

// PLM ids and types.
void HostShim_PLMID_Copy(void* self, const void* other) { new (self) VEXPLMID(As<VEXPLMID>(other)); }
void HostShim_PLMID_Destroy(void* self) { As<VEXPLMID>(self).~VEXPLMID(); }
HostShimResult HostShim_PLMID_GetAdpIdentificatorFromPLMID(const void* plm_id, void** id) {
  return VEXPLMID::GetAdpIdentificatorFromPLMID(As<VEXPLMID>(plm_id), *reinterpret_cast<VEXIAdpPLMIdentificator**>(id));
}
HostShimResult HostShim_PLMTypeDescriptor_IsKindOf(const void* self, const void* kind) {
  return As<VEXPLMTypeDescriptor>(self).IsKindOf(As<VEXPLMTypeH>(kind));
}
// C has no overloading, so each VEXPLMTypeH constructor gets a function name of its own, and the
// casts inside pick the constructor. The three share one Destroy.
void HostShim_PLMTypeH_ConstructNamed(void* self, const char* name, const void* repository) {
  new (self) VEXPLMTypeH(name, *static_cast<const VEXPLMRepositoryName*>(repository));
}
void HostShim_PLMTypeH_ConstructFromType(void* self, void* type) {
  new (self) VEXPLMTypeH(static_cast<VEXIAdpType*>(type));
}
void HostShim_PLMTypeH_ConstructFromPLMID(void* self, const void* plm_id) {
  new (self) VEXPLMTypeH(As<VEXPLMID>(plm_id));
}
void HostShim_PLMTypeH_Destroy(void* self) { As<VEXPLMTypeH>(self).~VEXPLMTypeH(); }

// Save state and versioning.
void HostShim_ComponentId_Construct(void* self) { new (self) VEXComponentId; }
void HostShim_ComponentId_Destroy(void* self) { As<VEXComponentId>(self).~VEXComponentId(); }
// `id` must already be a constructed VEXComponentId, since it is passed by reference to be filled
// in.
HostShimResult HostShim_ComponentId_Get(void* object, void* id) {
  return VEXComponentId::Get(static_cast<VEXBaseUnknown*>(object), As<VEXComponentId>(id));
}
int HostShim_ComponentId_IsNull(const void* self) { return As<VEXComponentId>(self).IsNull() ? 1 : 0; }
// The caller's int is written through as a VEXPLMLogStatus, which holds only while that enum has
// the size of an int.
HostShimResult HostShim_ComponentId_GetTodoStatus(const void* self, int* status, int level) {
  return As<VEXComponentId>(self).GetTodoStatus(*reinterpret_cast<VEXPLMLogStatus*>(status), level);
}
HostShimResult HostShim_EnginesToolbox_GetSaveScope(void** scope) {
  return VEXPLMEnginesToolbox::GetSaveScope(*reinterpret_cast<VEXIPLMSaveScope**>(scope));
}
void HostShim_VersioningInfo_Construct(void* self) { new (self) VEXPLMClientCoreVersioningInfo; }
void HostShim_VersioningInfo_Destroy(void* self) {
  As<VEXPLMClientCoreVersioningInfo>(self).~VEXPLMClientCoreVersioningInfo();
}
HostShimResult HostShim_VersioningInfo_CheckIsBestSoFar(void* self, void* object, unsigned char* is_bsf) {
  return As<VEXPLMClientCoreVersioningInfo>(self).CheckIsBestSoFar(static_cast<VEXBaseUnknown*>(object), *is_bsf);
}
// `is_bsf` and `non_bsf` receive results, so both must be lists the caller has constructed
// beforehand. The flag is written directly into the caller's byte.
HostShimResult HostShim_BatchObjectServices_GetBSFMinors(const void* ids, void* is_bsf, void* non_bsf,
                                                         unsigned char* has_non_bsf) {
  return PLMBatchObjectServices::GetBSFMinors(As<VEXListPtrVEXIAdpPLMIdentificator>(ids),
                                              As<VEXListValVEXBoolean>(is_bsf), As<VEXListValVEXPLMID>(non_bsf),
                                              *has_non_bsf);
}

// Design workspaces, run-time switches, component lookups, edited roots.
HostShimResult HostShim_DwsMgmtServices_IsAttachedToWorkspace(void* root, const void* ids, void* in_reference,
                                                              void* workspace, void* in_workspace, unsigned char mode) {
  using List = VEXListValVEXIAdpPLMIdentificator_var;
  // The two lists and the string taken by non-const reference have to exist before the call,
  // whereas `root` goes through as a plain pointer.
  return PLMCoexDwsMgmtServices::IsAttachedToWorkspace(static_cast<VEXIAdpPLMIdentificator*>(root), As<List>(ids),
                                                       As<List>(in_reference), As<VEXUnicodeString>(workspace),
                                                       As<List>(in_workspace), mode);
}
unsigned char HostShim_RunTimeEnvironment_IsProcessAnyMinorActive() {
  return QRTRunTimeEnvironment::IsProcessAnyMinorActive();
}
int HostShim_RunTimeEnvironment_IsDWSSuppActive() { return QRTRunTimeEnvironment::IsVEXQRT_DWSSuppActive(); }
// `component` must be the address of the caller's own copy of the handle. `result` is raw storage,
// because the called function builds the returned object there.
void HostShim_PLMServices_GetDocExtn(void* result, void* component) { StandIn_GetDocExtn(result, component); }
// Here the argument is a handle passed by address and read as a reference, so an ordinary C++ call
// does and no mangled symbol is needed.
void HostShim_PLMServices_GetPLMCompFromAdpIdentificator(void* result, const void* id) {
  new (result)
      VEXIPLMComponent_var(QRTPLMServices::GetPLMCompFromAdpIdentificator(As<VEXIAdpPLMIdentificator_var>(id)));
}
HostShimResult HostShim_LinkedObjectsPanelServices_GetPLMCompInNavTOS(void* plm_id, void* component) {
  return VEXImmRFLPLinkedObjectsPanelServices::GetPLMCompInNavTOS(As<VEXPLMID>(plm_id),
                                                                  As<VEXIPLMComponent_var>(component));
}
HostShimResult HostShim_ComponentInterfacesServices_GetEditedRootPLMComponents(void* editor, void* roots) {
  return VEXPLMComponentInterfacesServices::GetEditedRootPLMComponents(static_cast<VEXFrmEditor*>(editor),
                                                                       As<VEXListPtrVEXIPLMComponent>(roots));
}

// Opening.
void HostShim_CompletionParametersFactory_Authoring(void* result) {
  // The returned handle is built directly in the caller's storage, and the caller has to destroy
  // it.
  new (result) VEXIAdpProtectedCompletionParameters_var(VEXAdpProtectedCompletionParametersFactory::Authoring());
}
void HostShim_ComponentData_Construct(void* self) { new (self) VEXPLMComponentData; }
void HostShim_ComponentData_Destroy(void* self) { As<VEXPLMComponentData>(self).~VEXPLMComponentData(); }
// `object` already has the void** type that goes with an interface id, so it needs no cast.
HostShimResult HostShim_ComponentData_Next(void* self, const void* iid, void** object) {
  return As<VEXPLMComponentData>(self).Next(As<IID>(iid), object);
}
void HostShim_RootsBag_Construct(void* self) { new (self) VEXOmbLifeCycleRootsBag; }
void HostShim_RootsBag_Destroy(void* self) { As<VEXOmbLifeCycleRootsBag>(self).~VEXOmbLifeCycleRootsBag(); }
// Goes through the mangled constructor because `parameters` is a handle passed by value. The
// destructor has no such argument, so Destroy uses plain C++.
void HostShim_ProtectedOpener_Construct(void* self, void* parameters, void* monitor) {
  StandIn_ProtectedOpener(self, parameters, monitor);
}
void HostShim_ProtectedOpener_Destroy(void* self) { As<VEXAdpProtectedOpener>(self).~VEXAdpProtectedOpener(); }
HostShimResult HostShim_ProtectedOpener_AddElement(void* self, void* id) {
  return As<VEXAdpProtectedOpener>(self).AddElement(static_cast<VEXIAdpPLMIdentificator*>(id));
}
// `data` and `bag` become references and must be constructed objects, while `rules` stays a
// pointer, so a null reaches the opener as null.
HostShimResult HostShim_ProtectedOpener_CompleteAndOpen(void* self, void* data, void* bag, void* rules) {
  return As<VEXAdpProtectedOpener>(self).CompleteAndOpen(
      As<VEXPLMComponentData>(data), As<VEXOmbLifeCycleRootsBag>(bag), static_cast<VEXOmbLoadingModeRuleSet*>(rules));
}

// Batch context.
HostShimResult HostShim_BatchContext_SetSelectedObjects(void* self, const void* objects, int mode) {
  // `self` must be the address of the context interface itself, since As does not adjust it.
  return As<VEXIAdpPLMBatchContext>(self).SetSelectedObjects(As<VEXListPtrVEXIAdpPLMIdentificator>(objects), mode);
}
HostShimResult HostShim_BatchContext_GetObjectManager(void* self, void** manager, void* name) {
  // The manager is written into the caller's slot. `name` stays a pointer, so a null is passed
  // through unchanged.
  return As<VEXIAdpPLMBatchContext>(self).GetObjectManager(*reinterpret_cast<VEXIAdpPLMBatchObject**>(manager),
                                                           static_cast<VEXUnicodeString*>(name));
}
// Runs the destructor only and frees no memory, so releasing the storage is left to the caller.
void HostShim_BatchObject_Destroy(void* self) { As<VEXIAdpPLMBatchObject>(self).~VEXIAdpPLMBatchObject(); }
void HostShim_BatchObject_SetDWSSupportModeType(void* self, int mode) {
  As<VEXIAdpPLMBatchObject>(self).SetDWSSupportModeType(mode);
}
