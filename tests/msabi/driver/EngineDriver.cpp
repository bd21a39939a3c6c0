// C functions over the engine, in the engine's own ABI (engine_driver.h).
#include "engine_driver.h"

#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"

namespace {

// The void pointer carries no type, so it must be the one EngineDriver_New returned, and not null,
// as it is dereferenced.
LuCompatibilityIntCmdEngine& Engine(void* engine) { return *static_cast<LuCompatibilityIntCmdEngine*>(engine); }
const LuCompatibilityIntCmdEngine& Engine(const void* engine) {
  return *static_cast<const LuCompatibilityIntCmdEngine*>(engine);
}
VEXUnicodeString& Key(void* key) { return *static_cast<VEXUnicodeString*>(key); }
VEXListValVEXPLMID& Ids(void* ids) { return *static_cast<VEXListValVEXPLMID*>(ids); }

}  // namespace

void* EngineDriver_New() { return new LuCompatibilityIntCmdEngine(); }
// Deleting through the class type runs the destructor; null does nothing.
void EngineDriver_Delete(void* engine) { delete static_cast<LuCompatibilityIntCmdEngine*>(engine); }

void* EngineDriver_NewIds() { return new VEXListValVEXPLMID(); }
// Takes only lists from EngineDriver_NewIds, so that the build that allocated a list also frees
// it.
void EngineDriver_DeleteIds(void* ids) { delete static_cast<VEXListValVEXPLMID*>(ids); }

int32_t EngineDriver_CheckObjectsInEditor(void* engine, void* key, unsigned char rep_only) {
  return Engine(engine).CheckObjectsInEditor(Key(key), rep_only);
}
int32_t EngineDriver_CheckObjectsInUX(void* engine, void* ids, void* key, unsigned char rep_only) {
  return Engine(engine).CheckObjectsInUX(Ids(ids), Key(key), rep_only);
}
int32_t EngineDriver_SetPLMIdsInPLMContext(void* engine, void* ids) {
  return Engine(engine).SetPLMIdsInPLMContext(Ids(ids));
}
// The context stays a pointer, so null passes through, unlike keys and ids. The cast adjusts
// nothing: callers must pass the address of the VEXIAdpPLMBatchContext itself.
int32_t EngineDriver_SetPLMContext(void* engine, void* context) {
  return Engine(engine).SetPLMContext(static_cast<VEXIAdpPLMBatchContext*>(context));
}

// Returns the address of the list itself, not a copy, so the caller must not delete it.
const void* EngineDriver_Identificators(const void* engine) {
  return &lucompat_inspect::Identificators(Engine(engine));
}
int EngineDriver_ComponentsLeft(const void* engine) { return lucompat_inspect::Components(Engine(engine)).Size(); }
