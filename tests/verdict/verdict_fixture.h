// Fixture of the verdict tests: lists of session components and an engine
// whose identificator list holds chosen objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "verdict_lines.h"

namespace lucompat_test::verdict {

/// Adds a case's objects and settings to a session builder.
using SessionSetup = std::function<void(hostsim::SessionBuilder&)>;

class VerdictTest : public EngineTest {
 protected:
  /// Builds a fresh session from `setup` and a fresh engine holding the
  /// identificators of `held`; the trace and call log start empty, the call
  /// log recording.
  LuCompatibilityIntCmdEngine& Restart(const SessionSetup& setup, const std::vector<std::string>& held = {}) {
    DestroyEngine();
    if (session) session->Uninstall();
    setup(b);
    LuCompatibilityIntCmdEngine& e = Start();
    VEXListValVEXPLMID ids;
    session->AppendIds(ids, held);
    e.SetPLMIdsInPLMContext(ids);
    session->RecordCalls(true);
    ClearTrace();
    return e;
  }

  /// A list of the components of `names` (kNull: a null element), no
  /// reference added; it lives as long as the test.
  VEXListPtrVEXBaseUnknown& Components(const std::vector<hostsim::Link>& names) {
    VEXListPtrVEXBaseUnknown& list = *_lists.emplace_back(std::make_unique<VEXListPtrVEXBaseUnknown>(0));
    for (const hostsim::Link& name : names) list.Append(name ? session->Component(*name) : nullptr);
    return list;
  }

 private:
  std::vector<std::unique_ptr<VEXListPtrVEXBaseUnknown>> _lists;
};

}  // namespace lucompat_test::verdict
