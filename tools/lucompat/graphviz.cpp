/*
 * Looks up a program on PATH, settles the time limit, and runs dot as a child process joined to
 * this one by two pipes. RenderSvg spawns the child, then one poll loop feeds the graph text in
 * and drains the SVG out against a single deadline. The child is waited for only after that loop,
 * and its SVG is returned only on exit status 0.
 */
#include "graphviz.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "signals.h"

extern char** environ;

namespace lucompat::cli {

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory: in "/bin::/opt" the second candidate for
    // dot is "./dot".
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

double DotTimeLimit(double fallback) {
  const char* text = std::getenv("LUCOMPAT_DOT_TIMEOUT");
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // The whole text must be a number: "20s" stops strtod at the "s" and gives the fallback, as do
  // "0", "inf" and "nan".
  return *end == '\0' && seconds > 0 && std::isfinite(seconds) ? seconds : fallback;
}

namespace {

std::string Seconds(double s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

// Both pipes' ends, closed when they go.
struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    // Keeps the destructor from closing the same number again after it may have been reused.
    fd = -1;
  }
};

}  // namespace

Rendered RenderSvg(const std::string& program, const std::string& dot_text, double seconds) {
  using Clock = std::chrono::steady_clock;
  Fd in_read, in_write, out_read, out_write;
  int in[2], out[2];
  // With close-on-exec, dot keeps only the copies dup2 makes; an inherited write end of its own
  // input would keep it from seeing end of file.
  if (pipe2(in, O_CLOEXEC) != 0) return {std::nullopt, std::string("cannot run dot: ") + std::strerror(errno)};
  in_read.fd = in[0];
  in_write.fd = in[1];
  if (pipe2(out, O_CLOEXEC) != 0) return {std::nullopt, std::string("cannot run dot: ") + std::strerror(errno)};
  out_read.fd = out[0];
  out_write.fd = out[1];
  // A blocking write of a large graph could wait for dot while dot waits for its output to be
  // read.
  fcntl(in_write.fd, F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so these are set back to their defaults for dot.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  std::vector<std::string> args = {"dot", "-Tsvg"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  std::optional<signals::ChildGuard> guard;
  int spawned;
  {
    signals::BlockInterrupts hold;
    posix_spawnattr_setsigmask(&attributes, &hold.previous());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    // Set while interrupts are still held, so none can arrive between the child's start and the
    // guard knowing its pid.
    if (spawned == 0) guard.emplace(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {std::nullopt, std::string("cannot run dot: ") + std::strerror(spawned)};
  in_read.Close();
  // While this copy stays open, reading dot's output never reaches end of file.
  out_write.Close();

  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::string svg;
  std::size_t written = 0;
  if (dot_text.empty()) in_write.Close();
  bool timed_out = false;
  while (out_read.fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd fds[2] = {{out_read.fd, POLLIN, 0}, {in_write.fd, POLLOUT, 0}};
    const nfds_t count = in_write.fd >= 0 ? 2 : 1;
    if (poll(fds, count, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) break;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_write.fd, dot_text.data() + written, dot_text.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing gives dot its end of input; after a write error the loop goes on reading, and the
      // exit status decides.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == dot_text.size()) in_write.Close();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[1 << 16];
      const ssize_t n = read(out_read.fd, buffer, sizeof buffer);
      if (n > 0)
        svg.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        out_read.Close();
    }
  }
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the status, which would report the kill as "dot ended by signal 9".
  if (timed_out) return {std::nullopt, "dot took longer than " + Seconds(seconds) + " s and was stopped"};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {std::nullopt, WIFEXITED(status) ? "dot failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                            : "dot ended by signal " + std::to_string(WTERMSIG(status))};
  return {std::move(svg), ""};
}

}  // namespace lucompat::cli
