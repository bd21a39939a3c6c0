// Everything of the host framework a plug-in may call.
#pragma once

#include "VEXBaseUnknown.h"
#include "VEXFrame.h"
#include "VEXHandles.h"
#include "VEXLists.h"
#include "VEXPLMInterfaces.h"
#include "VEXPLMServices.h"
#include "VEXPLMTypes.h"
#include "VEXStrings.h"
#include "VEXTrace.h"
#include "VEXTypes.h"
