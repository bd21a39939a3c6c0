// A captured session as the text of a session file.
#pragma once

#include "CapturedSession.h"
#include "writing/Text.h"

namespace lucompat_capture {

/// The built-in type (index in kBuiltins) an object of `kind` has unless the
/// file names another; -1 for the kinds without one.
int DefaultBuiltin(Kind kind);

/// Appends the session file to `out`: objects named by kind and the order
/// they were met in ("Ref1", "Inst1", "Inst2", …), each on one line, and a
/// "captured" member naming the library's `version`. The text is whole
/// unless out.failed().
void SessionText(const CapturedSession& session, const char* version, Text& out);

}  // namespace lucompat_capture
