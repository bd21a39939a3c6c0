/*
 * Measures how much resident memory a session takes to build and how much one editor check adds on
 * top. The figures from /proc and getrusage cover the whole process, so the order of steps
 * matters: the build's figures are read first, then the high-water mark is reset, and only then
 * does the check run.
 */
#include "peak_memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "LuCompatibilityIntCmdEngine.h"
#include "checks.h"
#include "engine_inspect.h"

namespace lucompat_bench {
namespace {

/// A "Vm…:  123 kB" field of /proc/self/status, in bytes; -1 when absent.
long long StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    // The colon in the prefix keeps a name from matching a longer field. stoll skips the blanks
    // and stops at the unit: "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152.
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return -1;
}

void Row(const char* what, long long bytes, std::size_t components) {
  std::printf("%-52s %12.1f MiB %10.1f bytes/component\n", what, static_cast<double>(bytes) / (1024.0 * 1024.0),
              static_cast<double>(bytes) / static_cast<double>(components));
}

}  // namespace

long long ResidentNow() {
  malloc_trim(0);
  return StatusBytes("VmRSS");
}

bool ResetPeakMark() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The stream buffers the write, so a refusal may only show once close() has flushed it; good()
  // is asked after that.
  clear.close();
  return clear.good();
}

long long HighWaterMark() { return StatusBytes("VmHWM"); }

int RunPeakMemory(Shape shape, std::size_t n) {
  const long long baseline = ResidentNow();
  Expected expected;
  std::unique_ptr<hostsim::Session> session;
  long long filled = 0;
  long long build_peak = 0;
  {
    hostsim::SessionBuilder builder;
    expected = Fill(builder, shape, n);
    filled = ResidentNow();
    session = builder.Build();
    build_peak = StatusBytes("VmHWM");
  }
  const long long built = ResidentNow();
  // Resetting the high-water mark resets ru_maxrss too, so read it first.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB.
  const long long build_maxrss = static_cast<long long>(usage.ru_maxrss) * 1024;

  const bool reset = ResetPeakMark();
  const long long peak_before = StatusBytes("VmHWM");
  session->settings().trace = false;
  session->Install();
  {
    // The engine is destroyed at the end of this block, so the balance check below runs after it
    // has let go of its references.
    auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
    VEXUnicodeString key("");
    const HRESULT hr = engine->CheckObjectsInEditor(key, 0);
    ExpectCleanVerdict("peak memory", hr, key,
                       static_cast<std::size_t>(lucompat_inspect::Identificators(*engine).Size()),
                       expected.identificators);
  }
  ExpectBalanced("peak memory", *session);
  // The mark does not fall when memory is freed, so it still covers the engine that is already
  // gone.
  const long long check_peak = StatusBytes("VmHWM");
  getrusage(RUSAGE_SELF, &usage);
  const long long check_maxrss = static_cast<long long>(usage.ru_maxrss) * 1024;

  const std::size_t c = expected.components;
  std::printf("peak memory of one editor check, %s of %zu components (%zu objects)\n", ShapeName(shape), c,
              expected.objects);
  Row("resident at start", baseline, c);
  Row("builder filled, over the start", filled - baseline, c);
  Row("peak while building, over the start", build_peak - baseline, c);
  Row("  the same by ru_maxrss", build_maxrss - baseline, c);
  Row("session built (builder gone), over the start", built - baseline, c);
  // The mark must have come down to within 4 MiB of the built session: with 100 MiB built, 103
  // passes and 105 does not.
  if (reset && peak_before <= built + 4 * 1024 * 1024) {
    Row("peak during the check (stand-in + engine)", check_peak - baseline, c);
    Row("  the same by ru_maxrss", check_maxrss - baseline, c);
    // Subtracts the built session, not the start: with 10 MiB at start, 110 built and a peak of
    // 130, this row shows 20 where the first shows 120.
    Row("  of which the check itself (over the session)", check_peak - built, c);
  } else {
    std::printf("the high-water mark could not be reset: the check's peak is not known apart from the build's\n");
    Row("peak of the whole run (ru_maxrss), over the start", check_maxrss - baseline, c);
  }
  session->Uninstall();
  return reset ? 0 : 1;
}

}  // namespace lucompat_bench
