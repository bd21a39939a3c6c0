// The capture plug-in's runs that a build of another ABI repeats: each
// example and each property session without a call-numbered fault captured
// through the plug-in's entry, with what the capture gave: its result, the
// reference balance, the host calls and the file it wrote, line by line.
#pragma once

#include <string>
#include <vector>

#include "runner.h"
#include "session_spec.h"

namespace lucompat_msabi {

/// LuCompatibilityCaptureSession, as either build reaches it.
using CaptureEntry = HRESULT (*)(const char* path, VEXListValVEXPLMID* ids, unsigned char rep_only,
                                 VEXIAdpPLMBatchContext* context);

/// Whether the property runs capture `spec` too: a session without a
/// call-numbered fault, whose call numbers a capture would not meet.
bool Captured(const lucompat_property::SessionSpec& spec);

/// Captures the session of `spec` (the entry of its first call, its
/// representation-only switch, a batch context) into `path` through
/// `capture`, the list of PLM ids made by `lists` (of the plug-in's ABI).
std::vector<std::string> CaptureOutcome(const lucompat_property::SessionSpec& spec, CaptureEntry capture,
                                        lucompat_property::EngineUnderTest& lists, const std::string& path);

}  // namespace lucompat_msabi
