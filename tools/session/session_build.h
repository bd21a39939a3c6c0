// Building the stand-in session a loaded model describes.
#pragma once

#include <memory>
#include <string_view>

#include "hostsim/session.h"
#include "session_model.h"

namespace lucompat {

/// Makes the stand-in session the file describes. Throws hostsim::BuildError
/// when the stand-in refuses it (the loader checks the same rules first).
std::unique_ptr<hostsim::Session> BuildSession(const SessionFile& file);
/// The same, moving the file's strings and lists into the session: leaves
/// `file` with its ids and links emptied.
std::unique_ptr<hostsim::Session> BuildSession(SessionFile&& file);

/// Parses, checks and builds; on failure returns null and sets `error`.
std::unique_ptr<hostsim::Session> LoadAndBuild(std::string_view bytes, LoadError& error, SessionFile* model = nullptr);

}  // namespace lucompat
