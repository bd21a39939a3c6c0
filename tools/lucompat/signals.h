// What lucompat does when it is interrupted or its reader goes away. SIGINT
// and SIGTERM end the program at once, after killing every child process it
// registered (suite cases, Graphviz) and removing every temporary file it
// registered, with status 128 + the signal's number (130, 143); a time limit
// (StopAfter) ends it the same way with status 2 after its line. SIGPIPE is
// ignored, so that a write to a reader that has gone fails like any other
// (EPIPE) and is reported as such.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace lucompat::cli::signals {

/// Installs the handlers; called once, before anything is started.
void Install();

/// Ends the program as an interrupt does, with `line` on standard error and
/// status 2, once `seconds` have passed (SIGALRM). Called at most once.
void StopAfter(double seconds, const std::string& line);

/// Prints `line` on standard error as the program ends by an interrupt
/// (before its children are stopped); "" for none. Safe to call again and
/// again: the last line counts.
void SayOnInterrupt(const std::string& line);

/// In a child made by fork(): forgets the parent's children and temporary
/// files, which are none of its business.
void ForgetAfterFork();

/// Holds SIGINT, SIGTERM and the time limit's SIGALRM back for its lifetime, so that a process can be
/// started and registered, or a file made and registered, as one step.
class BlockInterrupts {
 public:
  BlockInterrupts();
  ~BlockInterrupts();
  BlockInterrupts(const BlockInterrupts&) = delete;
  BlockInterrupts& operator=(const BlockInterrupts&) = delete;
  /// The signal mask from before, for a child to restore.
  const sigset_t& previous() const { return _previous; }

 private:
  sigset_t _previous;
};

/// Keeps `pid` registered for its lifetime: an interrupt kills it (SIGKILL)
/// and waits for it. Does not wait for it otherwise.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid);
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

 private:
  int _slot;
};

/// Keeps `path` registered for its lifetime: an interrupt removes the file.
/// Removes nothing otherwise.
class TempPathGuard {
 public:
  explicit TempPathGuard(const std::string& path);
  ~TempPathGuard();
  TempPathGuard(const TempPathGuard&) = delete;
  TempPathGuard& operator=(const TempPathGuard&) = delete;

 private:
  int _slot;
};

}  // namespace lucompat::cli::signals
