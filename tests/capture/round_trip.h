// Capturing a stand-in session with the capture plug-in, and comparing what
// the engine gives on a session with what it gives on its capture.
#pragma once

#include <memory>
#include <string>

#include "capture_run.h"
#include "check_run.h"
#include "hostsim/session.h"
#include "report.h"

namespace lucompat_capture_test {

/// Runs the plug-in on `session` (installed for the call) as a host command
/// would, with a batch context of the stand-in unless `no_context`, into a
/// file of the test's own.
CaptureRun Capture(hostsim::Session& session, hostsim::Entry entry, bool rep_only, bool no_context = false);

/// What a replay must give the same: result, key, trace (pointers numbered),
/// identificators and hand-off (objects numbered by first appearance, since
/// the capture names objects its own way), references.
std::string Outcome(const lucompat::Report& report);

/// The outcome of a check of `session` by `entry`, with the hand-off.
std::string CheckOutcome(hostsim::Session& session, hostsim::Entry entry, bool rep_only);

/// The outcome of a check of the session file `text`.
std::string CheckOutcome(const std::string& text, hostsim::Entry entry, bool rep_only);

}  // namespace lucompat_capture_test
