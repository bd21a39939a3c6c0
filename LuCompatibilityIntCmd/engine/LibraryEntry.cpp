// Library-level entries: the exported marker and the load entry.
#include "LuCompatibilityIntCmdEngine.h"

extern "C" int ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd() { return 1; }
