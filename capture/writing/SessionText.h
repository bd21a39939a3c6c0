// A captured session as the text of a session file.
#pragma once

#include <string>

#include "CapturedSession.h"

namespace lucompat_capture {

/// The type an object of `kind` has unless the file names another; null for
/// the kinds without one.
const char* DefaultType(Kind kind);

/// The session file: objects named by kind and the order they were met in
/// ("Ref1", "Inst1", "Inst2", …), each on one line, and a "captured" member
/// naming the library's `version`.
std::string SessionText(const CapturedSession& session, const char* version);

}  // namespace lucompat_capture
