// The handler may only use what is safe in a signal handler: it reads fixed
// slots that registration fills completely before marking them ready, and
// calls write, kill, waitpid, unlink and _exit.
#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <climits>
#include <cstring>

namespace lucompat::cli::signals {

namespace {

// A suite runs at most 4096 cases at once, each of which may run dot.
constexpr int kChildSlots = 8192;
// Outputs being written and Graphviz files, a few at a time.
constexpr int kPathSlots = 64;

std::atomic<pid_t> g_children[kChildSlots];

enum : int { kFree = 0, kFilling = 1, kReady = 2 };
struct PathSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
PathSlot g_paths[kPathSlots];

// A line for standard error as the program ends: the time limit's, and the
// one SayOnInterrupt leaves. Each is filled while the signals are held back.
constexpr std::size_t kLineSize = 16384;
struct Line {
  std::atomic<std::size_t> size{0};
  char text[kLineSize];
};
Line g_timeout_line, g_interrupt_line;

void Put(Line& line, const std::string& text) {
  const std::size_t size = std::min(text.size(), kLineSize);
  line.size.store(0);
  std::memcpy(line.text, text.data(), size);
  line.size.store(size);
}

void Say(const Line& line) {
  const std::size_t size = line.size.load();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(STDERR_FILENO, line.text + done, size - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

extern "C" void OnInterrupt(int sig) {
  Say(sig == SIGALRM ? g_timeout_line : g_interrupt_line);
  for (auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, SIGKILL);
  }
  for (auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  for (PathSlot& slot : g_paths)
    if (slot.state.load() == kReady) unlink(slot.path);
  _exit(sig == SIGALRM ? 2 : 128 + sig);
}

void AddInterrupts(sigset_t& set) {
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGALRM);
}

}  // namespace

void Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  AddInterrupts(action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void StopAfter(double seconds, const std::string& line) {
  {
    BlockInterrupts hold;
    Put(g_timeout_line, line);
  }
  const auto whole = static_cast<time_t>(seconds);
  const auto micro = static_cast<suseconds_t>((seconds - static_cast<double>(whole)) * 1e6);
  itimerval timer{};
  timer.it_value.tv_sec = whole;
  timer.it_value.tv_usec = whole == 0 && micro == 0 ? 1 : micro;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void SayOnInterrupt(const std::string& line) {
  BlockInterrupts hold;
  Put(g_interrupt_line, line);
}

void ForgetAfterFork() {
  const itimerval none{};
  setitimer(ITIMER_REAL, &none, nullptr);
  g_interrupt_line.size.store(0);
  for (auto& child : g_children) child.store(0);
  for (PathSlot& slot : g_paths) slot.state.store(kFree);
}

BlockInterrupts::BlockInterrupts() {
  sigset_t block;
  sigemptyset(&block);
  AddInterrupts(block);
  pthread_sigmask(SIG_BLOCK, &block, &_previous);
}

BlockInterrupts::~BlockInterrupts() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }

ChildGuard::ChildGuard(pid_t pid) : _slot(-1) {
  for (int i = 0; i < kChildSlots && _slot < 0; ++i) {
    pid_t expected = 0;
    if (g_children[i].compare_exchange_strong(expected, pid)) _slot = i;
  }
}

ChildGuard::~ChildGuard() {
  if (_slot >= 0) g_children[_slot].store(0);
}

TempPathGuard::TempPathGuard(const std::string& path) : _slot(-1) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kPathSlots && _slot < 0; ++i) {
    int expected = kFree;
    if (!g_paths[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_paths[i].path, path.c_str(), path.size() + 1);
    g_paths[i].state.store(kReady);
    _slot = i;
  }
}

TempPathGuard::~TempPathGuard() {
  if (_slot >= 0) g_paths[_slot].state.store(kFree);
}

}  // namespace lucompat::cli::signals
