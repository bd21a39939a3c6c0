/*
 * Outside Windows, DisableThreadLibraryCalls just records each module handle, repeats included,
 * and reports success; DisabledThreadLibraryCalls exposes that list in call order.
 */
#include "VEXWin32.h"

#if !defined(_WIN32)
#include <vector>

#include "hostsim/session.h"

namespace {
std::vector<void*>& Disabled() {
  static std::vector<void*> modules;
  return modules;
}
}  // namespace

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  Disabled().push_back(module);
  return TRUE;
}

namespace hostsim {
const std::vector<void*>& DisabledThreadLibraryCalls() { return Disabled(); }
}  // namespace hostsim
#endif
