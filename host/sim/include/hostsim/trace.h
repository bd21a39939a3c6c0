// Where the host's trace lines go. The trace functions format their text and
// hand it, with its level, to the installed sink. With no sink installed the
// lines are formatted and dropped.
#pragma once

#include <cstdarg>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

enum class TraceLevel { Enter, Leave, Log, Warning, Error };

/// "Enter", "Leave", "Log", "Warning" or "Error".
const char* TraceLevelName(TraceLevel level);

struct TraceLine {
  TraceLevel level;
  std::string text;
  bool operator==(const TraceLine&) const = default;
};

/// Prints "Level: text" with the text's newlines escaped, for test failures.
std::ostream& operator<<(std::ostream& os, const TraceLine& line);

/// Formats `format` with `args` the way the trace functions do: %d takes an
/// int, %08X (or %X, %x) takes a pointer printed in upper-case hexadecimal with
/// at least eight digits, %% is a percent sign; other text is copied.
std::string FormatTrace(const char* format, va_list args);

/// What each of the host's trace functions does with its arguments: formats
/// them and hands the line, at `level`, to the installed sink. For a bridge
/// that forwards a plug-in's trace calls with their argument list.
void EmitTrace(TraceLevel level, const char* format, va_list args);

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Write(TraceLevel level, std::string_view text) = 0;
};

/// Keeps every line, for tests.
class CaptureSink : public TraceSink {
 public:
  void Write(TraceLevel level, std::string_view text) override;
  const std::vector<TraceLine>& lines() const { return _lines; }
  void Clear() { _lines.clear(); }

 private:
  std::vector<TraceLine> _lines;
};

/// Writes "Level: text" lines to a stream.
class StreamSink : public TraceSink {
 public:
  explicit StreamSink(std::ostream& os) : _os(os) {}
  void Write(TraceLevel level, std::string_view text) override;

 private:
  std::ostream& _os;
};

/// Formats and drops; what a benchmark of the traced path uses.
class DiscardSink : public TraceSink {
 public:
  void Write(TraceLevel, std::string_view) override {}
};

/// Installs `sink` (not owned; null drops lines). Returns the previous sink.
TraceSink* SetTraceSink(TraceSink* sink);

/// Turns the host's trace channel on or off (BatchTrace's indicator).
void SetTraceActive(bool active);
/// Whether the batch trace channel is active: its indicator set and non-zero.
bool TraceActive();

}  // namespace hostsim
