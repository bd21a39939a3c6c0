// Each file of a suite runs in a child process: the host stand-in installs
// one session at a time for the whole process (the current session, the
// trace sink and the trace switch are process-wide, as in the host), so
// sessions cannot share a process while they run. A process also keeps what
// one session does to itself (a crash, memory it takes) out of the others,
// and gives its memory back when it ends.
#include "suite_run.h"

#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli.h"
#include "json_writer.h"
#include "signals.h"
#include "suite_select.h"
#include "update_expect.h"

namespace lucompat::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A case in progress. `fd` is the read end of its pipe, `bytes` gathers what has arrived so far,
// and `index` is its place in the suite, where its result goes. The guard sits behind a pointer
// because it cannot be moved, while the vector moves its elements when one is erased.
struct Child {
  pid_t pid = -1;
  int fd = -1;
  std::size_t index = 0;
  std::string bytes;
  Clock::time_point start;
  // An interrupt of the suite kills the child.
  std::unique_ptr<signals::ChildGuard> guard;
};

// A failed write ends this quietly: the child has no other way to report, and Reap judges whatever
// got through.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs `file` in a new process that writes its encoded result into a pipe.
bool Start(const SuiteOptions& options, const std::string& file, std::size_t index, std::vector<Child>& running) {
  // On false, errno still tells why the pipe or the fork failed, and RunSuite puts it in its
  // message.
  int fds[2];
  if (pipe(fds) != 0) return false;
  // Text still buffered at the fork would be copied into the child and could come out twice.
  std::cout.flush();
  std::cerr.flush();
  signals::BlockInterrupts hold;
  // Interrupts are held from before the fork until the guard exists, or one arriving between the
  // two would end the suite and leave this child running.
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    signals::ForgetAfterFork();
    // The mask is restored after the parent's registrations are forgotten. The other way round, a
    // signal waiting here would run the handler on inherited slots and kill the sibling cases.
    pthread_sigmask(SIG_SETMASK, &hold.previous(), nullptr);
    close(fds[0]);
    // The child inherits the read ends of its siblings' pipes. Left open, they would keep those
    // pipes with a reader even after the suite itself had gone.
    for (const Child& c : running) close(c.fd);
    CaseResult result;
    try {
      result = options.run(file, index);
    } catch (const std::bad_alloc&) {
      result = NotRun(file, "not run: out of memory");
    } catch (const std::exception& e) {
      result = NotRun(file, std::string("not run: ") + e.what());
    }
    WriteAll(fds[1], EncodeCase(result));
    close(fds[1]);
    // _exit skips the exit handlers and static destructors inherited from the parent, and does not
    // flush its copied buffers.
    _exit(0);
  }
  // The parent has to give up its write end, or the pipe would never reach end of file and the
  // case would run into its time limit. It also keeps children started later from inheriting it.
  close(fds[1]);
  running.push_back({pid, fds[0], index, {}, Clock::now(), std::make_unique<signals::ChildGuard>(pid)});
  return true;
}

// The result of a child that has closed its pipe.
CaseResult Reap(Child& child, const std::string& file) {
  close(child.fd);
  int status = 0;
  // The pipe closes shortly before the process ends, so this may wait a moment. It also collects
  // the child, which would otherwise remain a zombie.
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::optional<CaseResult> result = DecodeCase(child.bytes);
  // A result counts only if it decodes and the process exited with 0, so a child that crashes
  // after writing still fails. One killed by signal 11 reads "the check crashed: signal 11" and
  // the signal's description.
  if (!result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why = WIFSIGNALED(status) ? "the check crashed: signal " + std::to_string(WTERMSIG(status)) + " (" +
                                                strsignal(WTERMSIG(status)) + ")"
                                          : "the check ended without a result (exit status " +
                                                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    result = NotRun(file, "not run: " + why);
  }
  // The name and the time are the parent's own, for failures too. The time runs from just after
  // the fork until the child was collected, so it includes sending the result.
  result->file = file;
  result->seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
  return *result;
}

}  // namespace

namespace {

// "a FIFO", "a socket", ... for what a path names when it is no regular file.
const char* KindOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::fifo:
      return "a FIFO";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::block:
      return "a block device";
    // This text has no article and is complete by itself. NotRegular compares against the same
    // words, so the two have to change together.
    default:
      return "not a regular file";
  }
}

// A FIFO gives "is a FIFO, not a regular file"; the default kind is returned as it is, which
// avoids saying it twice.
std::string NotRegular(std::filesystem::file_type type) {
  const std::string kind = KindOf(type);
  return kind == "not a regular file" ? kind : "is " + kind + ", not a regular file";
}

// Every case below the folder `top`, its own sub-folders included. Each
// folder is read to its end and closed before the folders in it are, so that
// a deep tree holds one folder open at a time and no stack; a folder or an
// entry that cannot be read (its path too long, its permissions, no
// descriptor left) is a case that fails, naming it.
void Collect(const std::filesystem::path& top, std::vector<SuiteFile>& found) {
  std::vector<std::filesystem::path> folders = {top};
  while (!folders.empty()) {
    const std::filesystem::path dir = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) {
      found.push_back({dir.string(), "the folder cannot be read: " + ec.message()});
      continue;
    }
    // When increment fails it sets `ec` and makes the iterator the end, so the loop stops and the
    // test after it reports the folder. Entries found before that are kept.
    for (; it != end; it.increment(ec)) {
      std::error_code type_ec;
      // The entry's own type is asked first, without following a link. A link to a folder is
      // therefore not descended into, and links that form a circle cannot keep the walk going.
      const std::filesystem::file_status own = it->symlink_status(type_ec);
      if (type_ec) {
        found.push_back({it->path().string(), "cannot be read: " + type_ec.message()});
        continue;
      }
      if (own.type() == std::filesystem::file_type::directory) {
        folders.push_back(it->path());
        continue;
      }
      // The match is exact: "a.JSON" is passed over, and so is a file named just ".json", which
      // has no extension.
      if (it->path().extension() != ".json") continue;
      // Now the link is followed, so a link to a regular file is a case and a broken one is a
      // failing case. A link to a folder is dropped without a word, even if its name ends in
      // .json.
      const std::filesystem::file_status status = it->status(type_ec);
      if (type_ec)
        found.push_back({it->path().string(), "cannot be read: " + type_ec.message()});
      else if (status.type() == std::filesystem::file_type::regular)
        found.push_back({it->path().string(), ""});
      else if (status.type() != std::filesystem::file_type::directory)
        found.push_back({it->path().string(), NotRegular(status.type())});
    }
    if (ec) found.push_back({dir.string(), "the folder cannot be read to its end: " + ec.message()});
  }
}

}  // namespace

// Paths keep the order they were given in, and a file named twice, or both directly and through
// its folder, runs twice. On an error the list is empty and `error` is set.
std::vector<SuiteFile> SuiteFiles(const std::vector<std::string>& paths, std::string& error) {
  std::vector<SuiteFile> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (path == "-" || ec || status.type() == std::filesystem::file_type::regular) {
      files.push_back({path, ""});  // a path that cannot be read fails in its case
      continue;
    }
    if (status.type() != std::filesystem::file_type::directory) {
      files.push_back({path, NotRegular(status.type())});
      continue;
    }
    std::vector<SuiteFile> found;
    Collect(path, found);
    // Entries that could not be read are in `found` too, so a folder with nothing but those gives
    // failing cases instead of this error.
    if (found.empty()) {
      error = "no *.json file in the folder " + Printable(path);
      return {};
    }
    // Folders are read in no particular order; sorting keeps the output and the page numbers the
    // same from run to run. The order is by characters, so "10.json" comes before "2.json".
    std::sort(found.begin(), found.end(), [](const SuiteFile& a, const SuiteFile& b) { return a.path < b.path; });
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// The number keeps files of the same name in different folders apart: index 2 and "b/my case.json"
// give "3-my_case.json.html" in `pages`.
std::string PagePath(const std::string& pages, std::size_t index, const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  return pages + "/" + std::to_string(index + 1) + "-" + name + ".html";
}

namespace {

// Keeps the cases that one of the -k expressions matches; the one line saying
// what is wrong otherwise.
std::optional<std::string> SelectByName(std::vector<SuiteFile>& cases, const std::vector<std::string>& patterns,
                                        LeftOut& left_out) {
  // Without a pattern the whole suite stays. With some, all are parsed before a case is dropped,
  // so a bad expression leaves `cases` as it was.
  if (patterns.empty()) return std::nullopt;
  std::vector<PathFilter> filters;
  for (const std::string& pattern : patterns) {
    std::variant<PathFilter, std::string> parsed = PathFilter::Parse(pattern);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    filters.push_back(std::move(std::get<PathFilter>(parsed)));
  }
  const std::size_t before = cases.size();
  std::erase_if(cases, [&](const SuiteFile& f) {
    return std::none_of(filters.begin(), filters.end(), [&](const PathFilter& k) { return k.Matches(f.path); });
  });
  left_out.deselected += before - cases.size();
  if (!cases.empty()) return std::nullopt;
  std::string named;
  for (const std::string& pattern : patterns) named += (named.empty() ? "-k " : " or -k ") + QuotedPrintable(pattern);
  return "no file of the suite matches " + named;
}

// Keeps the cases that failed in the suite's last run, when it recorded any.
void SelectLastFailed(std::vector<SuiteFile>& cases, const LastFailed& state, LeftOut& left_out) {
  const std::optional<std::set<std::string>> failed = state.Read();
  const auto failed_before = [&](const SuiteFile& f) { return failed && failed->contains(f.path); };
  // The count comes before anything is erased: a missing record, or one that names none of these
  // cases, must leave the list whole instead of running nothing.
  const auto kept = static_cast<std::size_t>(std::count_if(cases.begin(), cases.end(), failed_before));
  if (kept == 0) {
    std::cerr << "lucompat: --last-failed: no failure of this suite recorded in " << Printable(CacheFolder())
              << ", so every file runs\n";
    return;
  }
  std::cerr << "lucompat: --last-failed: running the " << kept << (kept == 1 ? " file" : " files")
            << " that failed last time\n";
  left_out.deselected += cases.size() - kept;
  std::erase_if(cases, [&](const SuiteFile& f) { return !failed_before(f); });
}

// The slowest files, the failures again and the closing line.
void ReportEnd(const std::vector<CaseResult>& all, const LeftOut& left_out, const SuiteOptions& options) {
  if (options.durations > 0) {
    std::vector<const CaseResult*> slowest;
    for (const CaseResult& r : all) slowest.push_back(&r);
    // Pointers are sorted so that no result is copied, and files with equal times stay in suite
    // order.
    std::stable_sort(slowest.begin(), slowest.end(),
                     [](const CaseResult* a, const CaseResult* b) { return a->seconds > b->seconds; });
    // The minimum keeps resize from growing the list with null pointers: 3 results and a wish for
    // 10 print 3.
    slowest.resize(std::min(slowest.size(), options.durations));
    std::cout << "slowest " << slowest.size() << (slowest.size() == 1 ? " file:\n" : " files:\n");
    for (const CaseResult* r : slowest) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%8.3fs", r->seconds);
      std::cout << "  " << seconds << "  " << Printable(r->file) << "\n";
    }
  }
  // The failures again, one line each, where the summary is read first.
  const bool any_failed = std::any_of(all.begin(), all.end(), [](const CaseResult& r) { return !r.passed; });
  // In quiet mode the failures are all that was printed above, and a single case has just been
  // shown, so repeating them would add nothing.
  if (any_failed && !options.quiet && all.size() > 1) {
    std::cout << "failed:\n";
    for (const CaseResult& r : all)
      if (!r.passed) std::cout << "  " << options.colours.Paint("FAIL", "1;31") << " " << CaseText(r) << "\n";
  }
  std::cout << ClosingLine(all, left_out) << "\n";
}

}  // namespace

// Selects the cases, refuses bad outputs, then loops: start children up to the limit, wait for
// output or a deadline, and print what is ready in suite order. The reports come last, from the
// collected results. Returns the exit status.
int RunSuite(std::vector<SuiteFile> cases, const SuiteOptions& options) {
  LeftOut left_out;
  if (std::optional<std::string> error = SelectByName(cases, options.patterns, left_out)) return Fail(*error);
  const LastFailed state(options.suite);
  // The record is matched against what -k left, so the two selections narrow each other and both
  // add to the deselected count.
  if (options.last_failed) SelectLastFailed(cases, state, left_out);
  std::vector<std::string> files;
  for (const SuiteFile& c : cases) files.push_back(c.path);
  if (!options.html.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.pages, ec);
    if (ec) return Fail("cannot make the folder " + Printable(options.pages) + ": " + ec.message());
  }
  if (std::count(files.begin(), files.end(), "-") > 0 && files.size() > 1)
    return Fail("'-' (standard input) is a single session file (see lucompat check --help)");
  // An output that would overwrite an input is refused before any child starts, since the reports
  // are written only after the last one has ended.
  for (const std::string& file : files) {
    if (!options.junit.empty() && RefuseOverwrite(options.junit, file)) return kUsageOrFileError;
    if (!options.html.empty() && RefuseOverwrite(options.html, file)) return kUsageOrFileError;
    if (std::optional<std::string> refused = StdoutIsTheInput(file)) return Fail(*refused);
  }
  const Clock::time_point start = Clock::now();
  std::vector<std::optional<CaseResult>> results(files.size());
  // `next` is the first file not yet started, `printed` the first not yet printed, and `done`
  // counts results. Children finish in any order, so a result waits in its slot until those before
  // it are out.
  std::size_t next = 0, printed = 0, done = 0;
  // A path that is no file to check fails without being opened.
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (!cases[i].problem.empty()) {
      results[i] = NotRun(files[i], "not run: " + Printable(files[i]) + ": " + cases[i].problem);
      ++done;
    }
  std::vector<Child> running;
  StatusLine progress;
  const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
  // With -x, the first failure stops the suite: no file starts after it, and
  // those not reached yet are left out.
  bool stopping = false;
  std::vector<bool> left(files.size(), false);
  const auto finished = [&](std::size_t i, CaseResult r) {
    if (options.exitfirst && !r.passed) stopping = true;
    results[i] = std::move(r);
    ++done;
  };
  // Steps over files that already failed for their path. With -x such a failure counts when `next`
  // reaches it, not when it is recorded, so the files before it still get their run.
  const auto skip_finished = [&] {
    for (; next < files.size() && results[next]; ++next)
      if (options.exitfirst && !results[next]->passed) stopping = true;
  };
  while (printed < files.size()) {
    skip_finished();
    // `options.jobs` has to be at least 1, or no child would start and the loop would not end.
    while (!stopping && running.size() < options.jobs && next < files.size()) {
      if (!Start(options, files[next], next, running)) {
        // While others run, a failed start is tried again in a later round, when one of them may
        // have freed a process or descriptor. With none running nothing will be freed, so the file
        // fails and the loop moves on.
        if (running.empty()) {
          finished(next, NotRun(files[next], std::string("not run: cannot start a process: ") + std::strerror(errno)));
          ++next;
        }
        break;
      }
      ++next;
      skip_finished();
    }
    if (stopping && running.empty())
      for (std::size_t i = next; i < files.size(); ++i) {
        // A bad path beyond the stopping point already has a result; it is taken back so that the
        // file counts as left out, like its neighbours. Children running at the first failure were
        // allowed to finish before this.
        results[i].reset();
        left[i] = true;
      }
    progress.Show("checking: " + Grouped(done) + " of " + Grouped(files.size()) + " done, " + Grouped(running.size()) +
                  " running");
    if (!running.empty()) {
      std::vector<pollfd> fds;
      Clock::time_point first_deadline = Clock::time_point::max();
      for (const Child& c : running) {
        fds.push_back({c.fd, POLLIN, 0});
        first_deadline = std::min(first_deadline, c.start + limit);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first_deadline - Clock::now()).count();
      // The cast to milliseconds rounds down, so 1 is added; with 0.4 ms left the loop would
      // otherwise spin. A deadline already past gives 0, and 2500 ms is cut to 1000. After EINTR
      // the revents are still the zeros set above, so nothing is read.
      if (poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait + 1, 0, 1000))) < 0 &&
          errno != EINTR)
        return Fail(std::string("poll: ") + std::strerror(errno));
      // A check past its time is stopped and fails.
      for (std::size_t i = running.size(); i-- > 0;) {
        Child& child = running[i];
        // Going from the back keeps the indexes still to come valid after an erase. Both vectors
        // lose the same entry, since `fds[i]` must belong to `running[i]` in the loop below. A
        // child past its limit fails even if its result is waiting in the pipe.
        if (Clock::now() < child.start + limit) continue;
        kill(child.pid, SIGKILL);
        close(child.fd);
        while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        std::ostringstream seconds;
        seconds << options.timeout;
        CaseResult r = NotRun(files[child.index],
                              "not run: the check took longer than --timeout " + seconds.str() + " s and was stopped");
        r.seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
        finished(child.index, std::move(r));
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
      for (std::size_t i = fds.size(); i-- > 0;) {
        // POLLHUP can come alone, once the pipe is closed and empty; the read then returns 0,
        // which is how the end of a child is noticed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Child& child = running[i];
        char buffer[1 << 16];
        ssize_t n = read(child.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A long result arrives over several rounds, at most 65536 bytes in each, so one busy
        // child does not hold up the others.
        if (n > 0) {
          child.bytes.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        finished(child.index, Reap(child, files[child.index]));
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (printed < files.size() && results[printed]) progress.Clear();
    // Printing stops at the first gap: with files 1 and 3 done, 3 waits for 2. Files left out are
    // passed over so that the outer loop can end.
    for (; printed < files.size() && (results[printed] || left[printed]); ++printed) {
      if (left[printed]) continue;
      const CaseResult& r = *results[printed];
      if (options.json) {
        constexpr std::string_view kNotRun = "not run: ";
        if (!r.json.empty())
          std::cout << r.json;
        else
          WriteNotRunJson(std::cout, r.file,
                          r.outcome.starts_with(kNotRun) ? r.outcome.substr(kNotRun.size()) : r.outcome);
        continue;
      }
      if (options.quiet && r.passed) continue;
      std::string line = CaseLine(r);
      // The first four characters are the verdict and get the colour, so CaseLine has to return at
      // least that many.
      std::cout << options.colours.Paint(line.substr(0, 4), r.passed ? "1;32" : "1;31") << line.substr(4) << "\n";
      for (const std::string& w : r.warnings)
        std::cout << "  " << options.colours.Paint("warning:", "1;33") << " " << Printable(w) << "\n";
    }
  }
  progress.Clear();
  // The results are moved out, so `results` is of no use from here on. Files left out have none
  // and are missing from the reports, except for the count in `left_out`.
  std::vector<CaseResult> all;
  for (auto& r : results)
    if (r) all.push_back(std::move(*r));
  left_out.not_run = static_cast<std::size_t>(std::count(left.begin(), left.end(), true));
  // The expectations written, the suite is reported (and kept for
  // --last-failed) as it now stands.
  const bool updates_written =
      !options.update_expect || UpdateExpectations(all, options.json ? std::cerr : std::cout);
  {
    // Files left out by -x are in neither list. Failing to record them brings a warning and does
    // not change the exit status.
    std::vector<std::string> passed, failed;
    for (const CaseResult& r : all) (r.passed ? passed : failed).push_back(r.file);
    std::string error;
    if (!state.Record(passed, failed, error))
      std::cerr << "lucompat: warning: this run's failures are not kept for --last-failed: " << error << "\n";
  }
  if (options.json)
    WriteSummaryJson(std::cout, all, left_out, std::chrono::duration<double>(Clock::now() - start).count());
  else
    ReportEnd(all, left_out, options);
  if (!options.junit.empty()) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // WriteStreamed has already printed the reason. The status is then that of a file error,
    // whatever the cases did.
    if (!WriteStreamed(options.junit, [&](std::ostream& junit) { WriteJUnit(junit, all, seconds); })) {
      Finish(0);
      return kUsageOrFileError;
    }
    std::cerr << "lucompat: wrote " << Printable(options.junit) << "\n";
  }
  if (!options.html.empty()) {
    // Links are relative to the page, so that the folder can move with it.
    std::vector<CaseResult> linked = all;
    // With the page at "out/index.html", "out/pages/1-a.html" becomes "pages/1-a.html". A page
    // without a folder has an empty parent, for which "." stands in. The paths are changed in a
    // copy, so `all` keeps its own.
    const std::filesystem::path base = std::filesystem::path(options.html).parent_path();
    for (CaseResult& r : linked)
      if (!r.page.empty())
        r.page = std::filesystem::path(r.page).lexically_relative(base.empty() ? "." : base).string();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WriteStreamed(options.html, [&](std::ostream& page) { WriteSuitePage(page, linked, seconds); })) {
      Finish(0);
      return kUsageOrFileError;
    }
    std::cerr << "lucompat: wrote " << Printable(options.html) << "\n";
  }
  const bool all_passed = std::all_of(all.begin(), all.end(), [](const CaseResult& r) { return r.passed; });
  // Expectations that could not be written outweigh the verdict, so the status is the file error
  // even when the cases passed.
  if (!updates_written) return Finish(kUsageOrFileError);
  return Finish(all_passed ? 0 : 1);
}

}  // namespace lucompat::cli
