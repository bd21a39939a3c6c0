// Running the capture plug-in on a stand-in session as a host command would,
// and what it left behind.
#pragma once

#include <string>

#include "hostsim/session.h"

namespace lucompat_capture_test {

/// What a capture left behind in the stand-in besides its file.
struct CaptureRun {
  HRESULT hresult = 0;
  std::string path;       // where the plug-in was told to write
  std::string text;       // the file the plug-in wrote
  bool balanced = false;  // the stand-in's ledger afterwards
  std::string leftovers;  // ledger problems and host values still alive, one per line
};

/// Runs the plug-in on `session` (installed for the call) by `entry`, with
/// the session's identifiers for the identifier-list entry and a batch
/// context of the stand-in unless `no_context`, writing `file`.
CaptureRun CaptureTo(const std::string& file, hostsim::Session& session, hostsim::Entry entry, bool rep_only,
                     bool no_context = false);

}  // namespace lucompat_capture_test
