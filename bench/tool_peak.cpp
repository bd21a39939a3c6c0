#include "tool_peak.h"

#include <cstdio>

#ifdef LUCOMPAT_BENCH_HAVE_REPORT
#include <fcntl.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

#include "check_run.h"
#include "expansion_count.h"
#include "hostsim/arena.h"
#include "json_writer.h"
#include "peak_memory.h"
#include "session_file.h"
#endif

namespace lucompat_bench {

#ifdef LUCOMPAT_BENCH_HAVE_REPORT
namespace {

class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct Phases {
  long long baseline = 0;
  std::size_t objects = 0;

  void Row(const char* what, long long bytes, double ms = -1) const {
    std::printf("%-52s %9.1f MiB %8.1f bytes/object", what, static_cast<double>(bytes) / (1024.0 * 1024.0),
                objects ? static_cast<double>(bytes) / static_cast<double>(objects) : 0.0);
    if (ms >= 0) std::printf(" %9.1f ms", ms);
    std::printf("\n");
  }
  // The high-water mark while `phase` ran and what stays resident after it,
  // both over the start; the phase's time is printed beside its peak.
  template <class Phase>
  void Measure(const char* peak_label, const char* after_label, Phase&& phase) {
    ResetPeakMark();
    const auto start = std::chrono::steady_clock::now();
    phase();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const long long peak = HighWaterMark();
    Row(peak_label, peak - baseline, took.count());
    Row(after_label, ResidentNow() - baseline);
  }
};

}  // namespace

// The number of /objects, walked by simdjson's on-demand parser as the
// reader walks the text (0 when it cannot).
std::size_t ObjectCount(const std::string& bytes) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  simdjson::ondemand::object objects;
  std::size_t count = 0;
  // In place when the text has the parser's spare room, as the reader reads it.
  std::optional<simdjson::padded_string> copy;
  if (bytes.capacity() - bytes.size() < simdjson::SIMDJSON_PADDING) copy.emplace(bytes);
  auto iterated = copy ? parser.iterate(*copy) : parser.iterate(bytes.data(), bytes.size(), bytes.capacity());
  if (std::move(iterated).get(document) != simdjson::SUCCESS || document["objects"].get_object().get(objects) ||
      objects.count_fields().get(count))
    return 0;
  return count;
}

// Reads `path` as the tool does, with the parser's spare room; false after
// saying why when it cannot.
bool ReadText(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !lucompat::ReadUpToNul(fd, bytes)) {
    std::fprintf(stderr, "lucompat_bench: cannot read %s\n", path.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

// One way from the file's text to its session, in a process of its own so
// that what the other way left to the allocator does not count: the peak
// over the process before the text was read, the time, and what stays
// resident once the text is gone.
template <class Read>
bool MeasureRead(const std::string& path, const char* peak_label, Read&& read) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    hostsim::SetHugePageAdvice(false);
    Phases phases;
    phases.baseline = ResidentNow();
    std::string bytes;
    if (!ReadText(path, bytes)) _exit(1);
    phases.objects = ObjectCount(bytes);
    std::unique_ptr<hostsim::Session> session;
    phases.Measure(peak_label, "  resident after (the session, text gone)", [&] {
      session = read(bytes);
      std::string().swap(bytes);
    });
    std::fflush(stdout);
    _exit(session ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RunToolPeak(const std::string& path) {
  // As the tool runs: without the arena's huge-page advice.
  hostsim::SetHugePageAdvice(false);
  Phases phases;
  phases.baseline = ResidentNow();
  std::string bytes;
  if (!ReadText(path, bytes)) return 1;
  {
    phases.objects = ObjectCount(bytes);
  }
  std::printf("phases of lucompat check --json on %s (%zu bytes, %zu objects), trace channel off\n", path.c_str(),
              bytes.size(), phases.objects);
  phases.Row("the file's text", ResidentNow() - phases.baseline);
  phases.Measure("simdjson's walk of the objects, peak (text and parser)", "  resident after (its parser gone)",
                 [&] { ObjectCount(bytes); });
  std::unique_ptr<hostsim::Session> session;
  phases.Measure("reading into the session, peak (text and builder)", "the session, text gone", [&] {
    // As the tool reads text it has read: in place, not copied first, the
    // file's warnings worked out while the text is at hand.
    lucompat::ReadResult read = lucompat::ReadSessionText(bytes);
    if (!read) {
      std::fprintf(stderr, "lucompat_bench: %s\n", read.error().Describe(path).c_str());
      return;
    }
    session = std::move(read.session());
    if (!lucompat::FileWarnings(*session, bytes).empty()) std::printf("warnings\n");
    std::string().swap(bytes);
  });
  if (!session) return 1;
  lucompat::CheckOptions options;
  options.entry = session->entry();
  options.rep_only = session->rep_only();
  options.keep_trace = false;
  options.explain = true;
  phases.Measure("counting the components, peak", "the session", [&] {
    if (lucompat::CountComponents(*session, options.entry) == 0) std::printf("no component\n");
  });
  std::optional<lucompat::Report> report;
  phases.Measure("checking, peak (session, engine, call log)", "session and report",
                 [&] { report.emplace(lucompat::RunCheck(*session, options)); });
  phases.Measure("writing the JSON report, peak", "after the report is written", [&] {
    NullBuffer buffer;
    std::ostream sink(&buffer);
    lucompat::WriteJson(sink, *report);
  });
  if (lucompat::ExitStatus(*report) != 0) {
    std::fprintf(stderr, "lucompat_bench: the check of %s did not answer No_Err with balanced references\n",
                 path.c_str());
    return 1;
  }
  return 0;
}
int RunReadPeak(const std::string& path) {
  std::printf("from the text of %s to its session, each way in a process of its own\n", path.c_str());
  const bool model = MeasureRead(path, "the model, then the session built from it, peak", [](std::string& bytes) {
    lucompat::LoadResult loaded = lucompat::ParseSessionText(bytes);
    return loaded ? lucompat::BuildSession(std::move(loaded.file())) : nullptr;
  });
  const bool session = MeasureRead(path, "the session read in one pass, peak", [](std::string& bytes) {
    lucompat::ReadResult read = lucompat::ReadSessionText(bytes);
    return read ? std::move(read.session()) : nullptr;
  });
  if (model && session) return 0;
  std::fprintf(stderr, "lucompat_bench: %s was refused\n", path.c_str());
  return 1;
}
#else
int RunReadPeak(const std::string&) {
  std::fprintf(stderr, "lucompat_bench: built without the tool's loader and report\n");
  return 2;
}

int RunToolPeak(const std::string&) {
  std::fprintf(stderr, "lucompat_bench: built without the tool's loader and report\n");
  return 2;
}
#endif

}  // namespace lucompat_bench
