// The engine linked with the program, as a run drives it.
#include <memory>

#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"
#include "runner.h"

namespace lucompat_property {
namespace {

// Wraps one engine that it owns. The forwarding methods use _engine unchecked, so they need
// Construct first and must not run after Destroy, which leaves the pointer null; NewIds and
// DeleteIds work without it.
class Linked : public EngineUnderTest {
 public:
  bool Construct() override {
    // The new engine is built before the assignment releases an old one, so a second Construct
    // without Destroy briefly has two alive.
    _engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    return _engine != nullptr;
  }
  void Destroy() override { _engine.reset(); }
  VEXListValVEXPLMID* NewIds() override { return new VEXListValVEXPLMID; }
  void DeleteIds(VEXListValVEXPLMID* ids) override { delete ids; }
  HRESULT CheckObjectsInEditor(VEXUnicodeString& key, unsigned char rep_only) override {
    return _engine->CheckObjectsInEditor(key, rep_only);
  }
  HRESULT CheckObjectsInUX(VEXListValVEXPLMID& ids, VEXUnicodeString& key, unsigned char rep_only) override {
    return _engine->CheckObjectsInUX(ids, key, rep_only);
  }
  HRESULT SetPLMIdsInPLMContext(VEXListValVEXPLMID& ids) override { return _engine->SetPLMIdsInPLMContext(ids); }
  HRESULT SetPLMContext(VEXIAdpPLMBatchContext* context) override { return _engine->SetPLMContext(context); }
  const VEXListPtrVEXIAdpPLMIdentificator& Identificators() const override {
    return lucompat_inspect::Identificators(*_engine);
  }
  int ComponentsLeft() const override { return lucompat_inspect::Components(*_engine).Size(); }

 private:
  std::unique_ptr<LuCompatibilityIntCmdEngine> _engine;
};

}  // namespace

EngineUnderTest& LinkedEngine() {
  // One object serves every caller, so engine state carries over between uses until Construct or
  // Destroy replaces it.
  static Linked engine;
  return engine;
}

}  // namespace lucompat_property
