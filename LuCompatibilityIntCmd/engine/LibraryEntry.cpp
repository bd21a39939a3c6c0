// The library's exported marker.
#include "LuCompatibilityIntCmdEngine.h"

extern "C" int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() { return 1; }
