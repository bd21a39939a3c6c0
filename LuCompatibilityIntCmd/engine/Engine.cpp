// Construction and destruction of the engine.
#include "LuCompatibilityIntCmdEngine.h"
#include "engine/EngineTrace.h"

LuCompatibilityIntCmdEngine::LuCompatibilityIntCmdEngine() : _identificators(0), _components(0), _occurrenceMode(0) {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:LuCompatibilityIntCmdEngine ctr");
}

// The identificator list owns one reference per non-null element; the
// component list is empty outside an editor check, so it is dropped as is.
LuCompatibilityIntCmdEngine::~LuCompatibilityIntCmdEngine() {
  LUCOMPAT_LOG("LuCompatibilityIntCmdEngine:~LuCompatibilityIntCmdEngine dtr");
  for (int i = 1; i <= _identificators.Size(); ++i) {
    if (VEXIAdpPLMIdentificator* identificator = _identificators[i]) identificator->Release();
  }
  _identificators.RemoveAll(VEXCollec::ReleaseAllocatedMemory);
}
