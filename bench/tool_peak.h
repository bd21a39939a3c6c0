// Where the memory of `lucompat check --json FILE` goes, phase by phase: the
// file's text, simdjson's document, the loader's model, the build of the
// session, the check and its report, each as resident memory after the phase
// and as the high-water mark while it ran.
#pragma once

#include <string>

namespace lucompat_bench {

/// Runs the phases of the tool's check on `path` and prints the figures;
/// returns the exit status (0; 1 when the file is refused or the check does
/// not answer No_Err with balanced references; 2 without the tool's parts).
int RunToolPeak(const std::string& path);
/// The memory and time from the text of `path` to its session, through the
/// model and by the reader that builds the session in its pass, each in a
/// process of its own; returns 0, 1 when the file is refused, 2 without the
/// tool's parts.
int RunReadPeak(const std::string& path);

}  // namespace lucompat_bench
