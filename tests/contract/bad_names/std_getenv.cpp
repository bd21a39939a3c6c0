// Sources that read the environment through the C library beside the host's
// own reading of it.
#include <cstdlib>

#include "VEXHost.h"

bool OtherSet() {
  const char* odt = VEXGetEnv("XKR_ODT_OUT");
  return std::getenv("XKR_OTHER") != nullptr && odt != nullptr;
}
