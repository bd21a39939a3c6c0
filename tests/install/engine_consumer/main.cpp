// A host command that knows the engine's header alone: with no editor open,
// the editor check fails and writes no key.
#include <LuCompatibilityIntCmd/LuCompatibilityIntCmdEngine.h>

#include <iostream>

int main() {
  LuCompatibilityIntCmdEngine engine;
  VEXUnicodeString key("");
  const HRESULT result = engine.CheckObjectsInEditor(key, 0);
  std::cout << "CheckObjectsInEditor " << result << (key == "" ? " no key" : " a key") << "\n";
  return 0;
}
