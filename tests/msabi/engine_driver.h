// The engine built in the Microsoft C++ ABI, reached from programs of another
// ABI through C functions of a driver built in that ABI beside it. A program
// loads the driver's DLL and takes each function by its name, as declared here.
//
// The host objects passed are the caller's: a key (VEXUnicodeString, whose
// layout both ABIs share) and a batch context of the host. A list of PLM ids
// has a virtual table, so the engine gets one the driver made, which the
// caller fills through the host.
#pragma once

#if defined(__cplusplus)
#include <cstdint>
#define ENGINE_DRIVER_EXTERN_C extern "C"
#else
#include <stdint.h>
#define ENGINE_DRIVER_EXTERN_C
#endif

#if defined(ENGINE_DRIVER_BUILDING)
#define ENGINE_DRIVER_API ENGINE_DRIVER_EXTERN_C __declspec(dllexport)
#else
#define ENGINE_DRIVER_API ENGINE_DRIVER_EXTERN_C
#endif

/// A new engine (the class's operator new, on the library's heap, and the
/// exported constructor), or null when the heap had no room; destroyed with
/// EngineDriver_Delete, which calls its virtual destructor through delete.
ENGINE_DRIVER_API void* EngineDriver_New(void);
ENGINE_DRIVER_API void EngineDriver_Delete(void* engine);

/// A new, empty VEXListValVEXPLMID of the engine's ABI, and its end.
ENGINE_DRIVER_API void* EngineDriver_NewIds(void);
ENGINE_DRIVER_API void EngineDriver_DeleteIds(void* ids);

/// The entries and the hand-off: `key` a VEXUnicodeString, `ids` a list of
/// EngineDriver_NewIds, `context` a VEXIAdpPLMBatchContext (may be null).
ENGINE_DRIVER_API int32_t EngineDriver_CheckObjectsInEditor(void* engine, void* key, unsigned char rep_only);
ENGINE_DRIVER_API int32_t EngineDriver_CheckObjectsInUX(void* engine, void* ids, void* key, unsigned char rep_only);
ENGINE_DRIVER_API int32_t EngineDriver_SetPLMIdsInPLMContext(void* engine, void* ids);
ENGINE_DRIVER_API int32_t EngineDriver_SetPLMContext(void* engine, void* context);

/// The engine's identificator list (a VEXListPtrVEXIAdpPLMIdentificator,
/// read-only: its size and elements are inline in the list's header) and the
/// size of its component list.
ENGINE_DRIVER_API const void* EngineDriver_Identificators(const void* engine);
ENGINE_DRIVER_API int EngineDriver_ComponentsLeft(const void* engine);
