// Reading a session file: parsing it and judging every rule of the format in
// the same pass (session_rules.cpp), the objects going to the stand-in
// session as they are accepted (session_sinks.cpp), or to the model.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostsim/session.h"
#include "session_errors.h"
#include "session_model.h"

namespace lucompat {

/// The stand-in session a file describes, and what the file expects of a
/// run of it.
struct SessionOfFile {
  std::unique_ptr<hostsim::Session> session;
  /// nullopt: the file expects nothing.
  std::optional<Expectation> expect;
};

/// A file read into its session, or the reasons it was refused.
class ReadResult : public Loaded<SessionOfFile> {
 public:
  using Loaded::Loaded;
  std::unique_ptr<hostsim::Session>& session() { return value().session; }
  std::optional<Expectation>& expect() { return value().expect; }
};

/// Reads the bytes of a session file into its session, every rule of the
/// format judged as it goes: each object is checked and built at once, its
/// links once every object is in.
ReadResult ReadSession(std::string_view bytes);
/// The same for text read by ReadUpToNul, whose spare room past the end lets
/// the parser read it in place instead of copying it first.
ReadResult ReadSessionText(const std::string& text);
/// Reads the file at `path` into its session; a file that cannot be read is
/// an error too.
ReadResult ReadSessionFile(const std::string& path);

/// Parses and checks the bytes of a session file into its model, by the
/// same rules and with the same refusals as ReadSession.
LoadResult ParseSessionFile(std::string_view bytes);
/// The same for text read by ReadUpToNul.
LoadResult ParseSessionText(const std::string& text);
/// Reads `path` and parses it; a file that cannot be read is an error too.
LoadResult LoadSessionFile(const std::string& path);
/// Appends the content of `fd` up to its end or to its first NUL byte, which
/// JSON text never holds (the parser refuses the file there, and a device
/// that yields NULs without end, /dev/zero, is not read further), with the
/// spare room the parser reads past the end when the size is known; false
/// with errno set when a read fails.
bool ReadUpToNul(int fd, std::string& bytes);

}  // namespace lucompat
