// Construction and destruction of the engine.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"
#include "engine/ListRelease.h"

#if defined(_WIN32)
#include "PluginHeap.h"

void* LuCompatibilityIntCmdEngine::operator new(std::size_t bytes) noexcept {
  return lucompat_runtime::AllocateBlock(bytes);
}
void* LuCompatibilityIntCmdEngine::operator new[](std::size_t bytes) noexcept {
  return lucompat_runtime::AllocateBlock(bytes);
}
void LuCompatibilityIntCmdEngine::operator delete(void* engine) noexcept { lucompat_runtime::FreeBlock(engine); }
void LuCompatibilityIntCmdEngine::operator delete[](void* engines) noexcept { lucompat_runtime::FreeBlock(engines); }
#endif

LuCompatibilityIntCmdEngine::LuCompatibilityIntCmdEngine() : _identificators(0), _components(0), _occurrenceMode(0) {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:LuCompatibilityIntCmdEngine ctr");
}

// The identificator list owns one reference per non-null element; the
// component list is empty outside an editor check, so it is dropped as is.
LuCompatibilityIntCmdEngine::~LuCompatibilityIntCmdEngine() {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:~LuCompatibilityIntCmdEngine dtr");
  lucompat::ReleaseAndClear(_identificators);
}
