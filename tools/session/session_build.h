// Building the stand-in session a loaded model describes.
#pragma once

#include <memory>
#include <string_view>

#include "hostsim/builder.h"
#include "hostsim/session.h"
#include "session_model.h"

namespace lucompat {

/// Makes the stand-in session the file describes. Throws hostsim::BuildError
/// when the stand-in refuses it (the loader checks the same rules first).
std::unique_ptr<hostsim::Session> BuildSession(const SessionFile& file);
/// The same, moving the file's strings and lists into the session: leaves
/// `file` with its ids and links emptied.
std::unique_ptr<hostsim::Session> BuildSession(SessionFile&& file);

/// Gives `b` the parts of a file beside its objects: types, editor, ids,
/// entry, host settings and host-wide faults; moved from `parts` when it is
/// given up.
void GiveParts(const SessionParts& parts, hostsim::SessionBuilder& b);
void GiveParts(SessionParts&& parts, hostsim::SessionBuilder& b);

/// Reads, checks and builds; on failure returns null and sets `error` (the
/// first problem). With `model`, the model of the file is read as well.
std::unique_ptr<hostsim::Session> LoadAndBuild(std::string_view bytes, LoadError& error, SessionFile* model = nullptr);

}  // namespace lucompat
