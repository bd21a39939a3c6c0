// The C boundary between the host bridge, built in the Microsoft C++ ABI as the
// host's DLL a Microsoft-ABI plug-in imports from, and the shim beside the
// stand-in, built in the GNU ABI, which exports these functions.
//
// Every function stands for one member of the host contract (its name says
// which: class, then member) and does what the stand-in's member does, on the
// very object the plug-in passed: a value object of the contract has one data
// layout in both ABIs, so the bridge hands over its address and the stand-in
// works on its fields. Only the virtual table pointer of a polymorphic class
// differs between the ABIs: the bridge keeps the Microsoft one in an object
// the plug-in holds, the shim calls a virtual member of one (a destructor,
// Size) by its qualified name, and the stand-in calls none through the table.
//
// Where the ABIs differ in how a member is called, the boundary makes it plain:
// - `self` is the object a member is called on;
// - `result` is the storage of a class returned by value, constructed there
//   by the stand-in (its virtual table pointer the GNU one);
// - an argument the contract passes by value arrives as the address of the
//   caller's copy, which the stand-in only uses: the bridge destroys it, as
//   the Microsoft ABI leaves that to the callee.
// Handles passed by reference are `const void*`/`void*` like every object.
#pragma once

#if defined(__cplusplus)
#include <cstdarg>
#include <cstdint>
#define HOST_BRIDGE_EXTERN_C extern "C"
#else
#include <stdarg.h>
#include <stdint.h>
#define HOST_BRIDGE_EXTERN_C
#endif

#if defined(HOST_SHIM_BUILDING)
#define HOST_SHIM_API HOST_BRIDGE_EXTERN_C __declspec(dllexport)
#else
#define HOST_SHIM_API HOST_BRIDGE_EXTERN_C __declspec(dllimport)
#endif

typedef int32_t HostShimResult;

// Handles.
HOST_SHIM_API void HostShim_Var_Construct(void* self, void* pointer);
HOST_SHIM_API void HostShim_Var_Copy(void* self, const void* other);
HOST_SHIM_API void HostShim_Var_Destroy(void* self);
HOST_SHIM_API void HostShim_Var_Assign(void* self, const void* other);
HOST_SHIM_API int HostShim_Var_Not(const void* self);
HOST_SHIM_API int HostShim_Var_Equal(const void* self, const void* pointer);
HOST_SHIM_API int HostShim_Var_NotEqual(const void* self, const void* pointer);
HOST_SHIM_API void* HostShim_Var_GetPointer(const void* self);
HOST_SHIM_API void HostShim_Var_CastTo(void* self, const void* iid);
HOST_SHIM_API void HostShim_Var_ThrowErrorNullVar(void);

// Pointer lists.
HOST_SHIM_API void HostShim_RawCollPV_Construct(void* self, int initial_size);
HOST_SHIM_API void HostShim_RawCollPV_Copy(void* self, const void* other);
HOST_SHIM_API void HostShim_RawCollPV_Destroy(void* self);
HOST_SHIM_API void HostShim_RawCollPV_RemoveAll(void* self, int mode);
HOST_SHIM_API void HostShim_RawCollPV_OutOfRange(const void* self, int i);
HOST_SHIM_API void HostShim_RawCollPV_Grow(void* self);

// Value lists.
HOST_SHIM_API void HostShim_ListValPLMID_Construct(void* self);
HOST_SHIM_API void HostShim_ListValPLMID_Destroy(void* self);
HOST_SHIM_API int HostShim_ListValPLMID_Size(const void* self);
HOST_SHIM_API void* HostShim_ListValPLMID_At(void* self, int i);
HOST_SHIM_API void HostShim_ListValBoolean_Construct(void* self);
HOST_SHIM_API void HostShim_ListValBoolean_Destroy(void* self);
HOST_SHIM_API void HostShim_ListValIdentificatorVar_Construct(void* self);
HOST_SHIM_API void HostShim_ListValIdentificatorVar_Destroy(void* self);
HOST_SHIM_API int HostShim_ListValIdentificatorVar_Size(const void* self);
HOST_SHIM_API void HostShim_ListValIdentificatorVar_Append(void* self, const void* id);
HOST_SHIM_API void HostShim_ListValIdentificatorVar_RemoveAll(void* self, int mode);

// Strings.
HOST_SHIM_API void HostShim_UnicodeString_Construct(void* self, const char* text);
HOST_SHIM_API void HostShim_UnicodeString_Destroy(void* self);
HOST_SHIM_API void HostShim_UnicodeString_Assign(void* self, const char* text);
HOST_SHIM_API int HostShim_UnicodeString_Equal(const void* self, const char* text);
HOST_SHIM_API int HostShim_UnicodeString_NotEqual(const void* self, const char* text);
HOST_SHIM_API void HostShim_String_Destroy(void* self);
HOST_SHIM_API const char* HostShim_String_Text(const void* self);

// Trace functions: `level` 0 to 4 for TraceEnter, TraceLeave, TraceLog,
// TraceWarning, TraceError; the arguments as the plug-in passed them (a
// va_list is a pointer to the argument slots in both ABIs on x64).
HOST_SHIM_API void HostShim_Trace(int level, const char* format, va_list args);

// Frame, editor, environment, navigation guard.
HOST_SHIM_API void* HostShim_ApplicationFrame_GetFrame(void);
HOST_SHIM_API void HostShim_ApplicationFrame_GetCurrentWorkshop(void* self, void* result);
HOST_SHIM_API void* HostShim_FrmEditor_GetCurrentEditor(void);
HOST_SHIM_API const char* HostShim_GetEnv(const char* name);
HOST_SHIM_API void HostShim_NavigationUnlocker_Construct(void* self, int mode);
HOST_SHIM_API void HostShim_NavigationUnlocker_Destroy(void* self);

// PLM ids and types.
HOST_SHIM_API void HostShim_PLMID_Copy(void* self, const void* other);
HOST_SHIM_API void HostShim_PLMID_Destroy(void* self);
HOST_SHIM_API HostShimResult HostShim_PLMID_GetAdpIdentificatorFromPLMID(const void* plm_id, void** id);
HOST_SHIM_API HostShimResult HostShim_PLMTypeDescriptor_IsKindOf(const void* self, const void* kind);
HOST_SHIM_API void HostShim_PLMTypeH_ConstructNamed(void* self, const char* name, const void* repository);
HOST_SHIM_API void HostShim_PLMTypeH_ConstructFromType(void* self, void* type);
HOST_SHIM_API void HostShim_PLMTypeH_ConstructFromPLMID(void* self, const void* plm_id);
HOST_SHIM_API void HostShim_PLMTypeH_Destroy(void* self);

// Save state and versioning.
HOST_SHIM_API void HostShim_ComponentId_Construct(void* self);
HOST_SHIM_API void HostShim_ComponentId_Destroy(void* self);
HOST_SHIM_API HostShimResult HostShim_ComponentId_Get(void* object, void* id);
HOST_SHIM_API int HostShim_ComponentId_IsNull(const void* self);
HOST_SHIM_API HostShimResult HostShim_ComponentId_GetTodoStatus(const void* self, int* status, int level);
HOST_SHIM_API HostShimResult HostShim_EnginesToolbox_GetSaveScope(void** scope);
HOST_SHIM_API void HostShim_VersioningInfo_Construct(void* self);
HOST_SHIM_API void HostShim_VersioningInfo_Destroy(void* self);
HOST_SHIM_API HostShimResult HostShim_VersioningInfo_CheckIsBestSoFar(void* self, void* object, unsigned char* is_bsf);
HOST_SHIM_API HostShimResult HostShim_BatchObjectServices_GetBSFMinors(const void* ids, void* is_bsf, void* non_bsf,
                                                                       unsigned char* has_non_bsf);

// Design workspaces, run-time switches, component lookups, edited roots.
HOST_SHIM_API HostShimResult HostShim_DwsMgmtServices_IsAttachedToWorkspace(void* root, const void* ids,
                                                                            void* in_reference, void* workspace,
                                                                            void* in_workspace, unsigned char mode);
HOST_SHIM_API unsigned char HostShim_RunTimeEnvironment_IsProcessAnyMinorActive(void);
HOST_SHIM_API int HostShim_RunTimeEnvironment_IsDWSSuppActive(void);
HOST_SHIM_API void HostShim_PLMServices_GetDocExtn(void* result, void* component);
HOST_SHIM_API void HostShim_PLMServices_GetPLMCompFromAdpIdentificator(void* result, const void* id);
HOST_SHIM_API HostShimResult HostShim_LinkedObjectsPanelServices_GetPLMCompInNavTOS(void* plm_id, void* component);
HOST_SHIM_API HostShimResult HostShim_ComponentInterfacesServices_GetEditedRootPLMComponents(void* editor, void* roots);

// Opening.
HOST_SHIM_API void HostShim_CompletionParametersFactory_Authoring(void* result);
HOST_SHIM_API void HostShim_ComponentData_Construct(void* self);
HOST_SHIM_API void HostShim_ComponentData_Destroy(void* self);
HOST_SHIM_API HostShimResult HostShim_ComponentData_Next(void* self, const void* iid, void** object);
HOST_SHIM_API void HostShim_RootsBag_Construct(void* self);
HOST_SHIM_API void HostShim_RootsBag_Destroy(void* self);
HOST_SHIM_API void HostShim_ProtectedOpener_Construct(void* self, void* parameters, void* monitor);
HOST_SHIM_API void HostShim_ProtectedOpener_Destroy(void* self);
HOST_SHIM_API HostShimResult HostShim_ProtectedOpener_AddElement(void* self, void* id);
HOST_SHIM_API HostShimResult HostShim_ProtectedOpener_CompleteAndOpen(void* self, void* data, void* bag, void* rules);

// Batch context. The manager GetObjectManager hands out lies on the process
// heap, where the plug-in that receives it gives it back with its delete.
HOST_SHIM_API HostShimResult HostShim_BatchContext_SetSelectedObjects(void* self, const void* objects, int mode);
HOST_SHIM_API HostShimResult HostShim_BatchContext_GetObjectManager(void* self, void** manager, void* name);
HOST_SHIM_API void HostShim_BatchObject_Destroy(void* self);
HOST_SHIM_API void HostShim_BatchObject_SetDWSSupportModeType(void* self, int mode);
