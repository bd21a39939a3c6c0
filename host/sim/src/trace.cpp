/*
 * Formats printf-style trace calls and hands the text to one process-wide sink. The global Trace
 * functions at the end pass their arguments to EmitTrace, which formats them through FormatInto
 * and calls the sink, if one is set. The active flag is separate state: EmitTrace does not consult
 * it.
 */
#include "hostsim/trace.h"

#include <cstdint>
#include <ostream>

#include "VEXTrace.h"

VEXTrace BatchTrace;

namespace hostsim {
namespace {

TraceSink* g_sink = nullptr;
int g_active = 1;

void AppendUnsigned(std::string& out, std::uint64_t value, unsigned base, bool upper, std::size_t min_digits,
                    char pad) {
  // Room for the 20 decimal digits of the largest 64-bit value; a base below 8 could need more
  // than 24.
  char digits[24];
  std::size_t n = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first and are reversed below; the do loop makes zero yield one digit.
  do {
    digits[n++] = alphabet[value % base];
    value /= base;
  } while (value != 0);
  for (std::size_t i = n; i < min_digits; ++i) out.push_back(pad);
  while (n > 0) out.push_back(digits[--n]);
}

void FormatInto(std::string& out, const char* format, va_list args) {
  out.clear();
  if (!format) return;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    // Kept so that an unknown conversion can be copied verbatim: for "%5s" the text "%5" is
    // appended, the main loop then copies "s", and no argument is consumed.
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    bool zero = false;
    if (*p == '0') {
      zero = true;
      ++p;
    }
    std::size_t width = 0;
    while (*p >= '0' && *p <= '9' && width < 64) width = width * 10 + static_cast<std::size_t>(*p++ - '0');
    if (*p == 'd') {
      ++p;
      // Widened to 64 bits so that negating the smallest int cannot overflow.
      std::int64_t value = va_arg(args, int);
      bool negative = value < 0;
      std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
      std::size_t digits = 0;
      for (std::uint64_t m = magnitude; digits == 0 || m != 0; m /= 10) ++digits;
      std::size_t length = digits + (negative ? 1 : 0);
      if (!zero)
        for (std::size_t i = length; i < width; ++i) out.push_back(' ');
      if (negative) out.push_back('-');
      // Zero padding goes between sign and digits: -42 under "%05d" has length 3, so min_digits is
      // 4 and the result is "-0042"; "%5d" gives two spaces, then "-42".
      std::size_t min_digits = zero && width > length ? digits + (width - length) : digits;
      AppendUnsigned(out, magnitude, 10, true, min_digits, '0');
    } else if (*p == 'X' || *p == 'x') {
      ++p;
      // The argument is read as pointer-sized, and both x and X print upper-case digits,
      // zero-filled to at least 8.
      auto value = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
      AppendUnsigned(out, value, 16, true, width > 8 ? width : 8, '0');
    } else {
      // Not a conversion of the host's: the text stays as written.
      out.append(start, static_cast<std::size_t>(p - start));
    }
  }
}

}  // namespace

void EmitTrace(TraceLevel level, const char* format, va_list args) {
  // Reused by each call on this thread, so a sink must copy text it keeps past Write, as
  // CaptureSink does.
  thread_local std::string buffer;
  FormatInto(buffer, format, args);
  if (g_sink) g_sink->Write(level, buffer);
}

const char* TraceLevelName(TraceLevel level) {
  switch (level) {
    case TraceLevel::Enter:
      return "Enter";
    case TraceLevel::Leave:
      return "Leave";
    case TraceLevel::Log:
      return "Log";
    case TraceLevel::Warning:
      return "Warning";
    case TraceLevel::Error:
      return "Error";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, const TraceLine& line) {
  os << TraceLevelName(line.level) << ": ";
  for (char c : line.text) {
    // Escaped so that a trace with line breaks still prints on one line.
    if (c == '\n')
      os << "\\n";
    else
      os << c;
  }
  return os;
}

std::string FormatTrace(const char* format, va_list args) {
  std::string out;
  FormatInto(out, format, args);
  return out;
}

void CaptureSink::Write(TraceLevel level, std::string_view text) { _lines.push_back({level, std::string(text)}); }

void StreamSink::Write(TraceLevel level, std::string_view text) {
  _os << TraceLevelName(level) << ": " << text;
  if (text.empty() || text.back() != '\n') _os << '\n';
}

// The sink is borrowed and must outlive its use here; null stops output, and the returned pointer
// lets a caller restore the previous sink.
TraceSink* SetTraceSink(TraceSink* sink) {
  TraceSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void SetTraceActive(bool active) { BatchTrace.ActivityIndicator = active ? &g_active : nullptr; }
bool TraceActive() { return BatchTrace.ActivityIndicator != nullptr && *BatchTrace.ActivityIndicator != 0; }

}  // namespace hostsim

#define HOSTSIM_TRACE_FUNCTION(name, level)                       \
  void name(const char* format, ...) {                            \
    va_list args;                                                 \
    va_start(args, format);                                       \
    hostsim::EmitTrace(hostsim::TraceLevel::level, format, args); \
    va_end(args);                                                 \
  }

HOSTSIM_TRACE_FUNCTION(TraceEnter, Enter)
HOSTSIM_TRACE_FUNCTION(TraceLeave, Leave)
HOSTSIM_TRACE_FUNCTION(TraceLog, Log)
HOSTSIM_TRACE_FUNCTION(TraceWarning, Warning)
HOSTSIM_TRACE_FUNCTION(TraceError, Error)
