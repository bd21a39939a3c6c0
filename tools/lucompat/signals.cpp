// The handler may only use what is safe in a signal handler: it reads fixed
// slots that registration fills completely before marking them ready, and
// calls kill, waitpid, unlink and _exit.
#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

extern "C" void OnInterrupt(int sig) {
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
  _exit(128 + sig);
}

}  // namespace

void Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void ForgetAfterFork() {
  for (auto& child : g_children) child.store(0);
  for (PathSlot& slot : g_paths) slot.state.store(kFree);
}

BlockInterrupts::BlockInterrupts() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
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
