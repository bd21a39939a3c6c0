// The library's entry: reads the host, walks the scope, writes the file.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "LuCompatibilityCapture.h"
#include "writing/SessionText.h"
#include "Walk.h"

namespace {

// Writes `text` under a temporary name beside `path` and renames it into
// place, so that the file is either whole or as it was.
bool WriteWhole(const char* path, const std::string& text) {
  const std::filesystem::path target(std::u8string(reinterpret_cast<const char8_t*>(path)));
  std::filesystem::path temporary = target;
  temporary += ".capture-partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

LUCAPTURE_API const char* LuCompatibilityCaptureVersion() { return LUCAPTURE_VERSION; }

LUCAPTURE_API HRESULT LuCompatibilityCaptureSession(const char* path, VEXListValVEXPLMID* ids, unsigned char rep_only,
                                                    VEXIAdpPLMBatchContext* context) {
  if (path == nullptr || *path == '\0') return E_INVALIDARG;
  try {
    lucompat_capture::CapturedSession session;
    session.ids_entry = ids != nullptr;
    session.rep_only = rep_only != 0;
    lucompat_capture::ReadHost(session);
    {
      // Navigation opens as far as it does for the engine in the same
      // workshop.
      const VEXPLMExtendedNavigationUnlocker unlocker(session.frame && session.workshop == "UNIWorkshop"
                                                          ? VEXPLMExtendedNavigationUnlockerMode0
                                                          : VEXPLMExtendedNavigationUnlockerMode1);
      lucompat_capture::Walk walk(session);
      if (ids)
        walk.Ids(*ids);
      else
        walk.Editor();
      walk.Handoff(context);
      walk.Finish();
    }
    return WriteWhole(path, lucompat_capture::SessionText(session, LUCAPTURE_VERSION)) ? S_OK : E_FAIL;
  } catch (...) {
    // Memory ran out, or the file system refused: nothing is half-written,
    // and the walk gave its references back as it unwound.
    return E_FAIL;
  }
}
}
