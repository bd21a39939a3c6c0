// The library's entry: reads the host, walks the scope, writes the file.
#include <string_view>

#include "LuCompatibilityCapture.h"
#include "Walk.h"
#include "writing/SessionText.h"
#include "writing/Text.h"
#include "writing/WholeFile.h"

extern "C" {

LUCAPTURE_API const char* LuCompatibilityCaptureVersion() { return LUCAPTURE_VERSION; }

LUCAPTURE_API HRESULT LuCompatibilityCaptureSession(const char* path, VEXListValVEXPLMID* ids, unsigned char rep_only,
                                                    VEXIAdpPLMBatchContext* context) {
  using namespace lucompat_capture;
  using namespace std::literals;
  if (path == nullptr || *path == '\0') return E_INVALIDARG;
  CapturedSession session;
  session.ids_entry = ids != nullptr;
  session.rep_only = rep_only != 0;
  ReadHost(session);
  {
    // Navigation opens as far as it does for the engine in the same
    // workshop.
    const VEXPLMExtendedNavigationUnlocker unlocker(session.frame && session.workshop.view() == "UNIWorkshop"sv
                                                        ? VEXPLMExtendedNavigationUnlockerMode0
                                                        : VEXPLMExtendedNavigationUnlockerMode1);
    Walk walk(session);
    if (ids)
      walk.Ids(*ids);
    else
      walk.Editor();
    walk.Handoff(context);
    walk.Finish();
  }
  // Memory that ran out leaves the session incomplete: the walk has given
  // its references back, and nothing is written.
  if (session.failed()) return E_OUTOFMEMORY;
  Text text;
  SessionText(session, LUCAPTURE_VERSION, text);
  if (text.failed()) return E_OUTOFMEMORY;
  return WriteWhole(path, text.view());
}
}
