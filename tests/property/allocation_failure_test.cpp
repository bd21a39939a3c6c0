// Allocation failure: the engine built on a heap that fails when told to
// (failing_heap.h) runs every session of a table with its 1st, 2nd, 3rd ...
// allocation failing in turn, once or from then on. Each run must end in a
// result: the check during which the heap failed answers E_OUTOFMEMORY with
// the key untouched, the checks before it answer as they do with room, the
// ledger balances (every reference given back, every host value object
// destroyed) and every block the engine took is given back. (On Windows the
// engine object itself comes from the library's heap: when that fails, `new`
// gives null and nothing runs.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "failing_heap.h"
#include "generator.h"
#include "runner.h"

namespace lucompat_property {
namespace {

using lucompat_failing_heap::Failure;

constexpr std::uint64_t kSeeds = 150;
constexpr const char* kNoRoomLine =
    "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Not enough memory, the root cannot be expanded";

struct FailureMode {
  const char* name;
  Failure failure;
};
constexpr FailureMode kModes[] = {{"once", Failure::kOnce}, {"from then on", Failure::kFromThenOn}};

// The fixed sessions of the fault sweep, then random ones of both flavours.
std::vector<NamedSession> Sessions() {
  std::vector<NamedSession> sessions = SweepSessions();
  for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
    sessions.push_back({"seed " + std::to_string(seed) + " faulty", GenerateSession(seed, Flavour::Faulty)});
    sessions.push_back({"seed " + std::to_string(seed) + " modelled", GenerateSession(seed, Flavour::Modelled)});
  }
  return sessions;
}

bool SameOutcome(const EntryRecord& a, const EntryRecord& b) {
  return a.result == b.result && a.key == b.key && a.identificators == b.identificators;
}

int Count(const RunRecord& run, const EntryRecord& entry, const std::string& text) {
  int count = 0;
  for (std::size_t i = entry.begin; i < entry.end; ++i)
    count += run.trace[i] == hostsim::TraceLine{hostsim::TraceLevel::Error, text};
  return count;
}

// What must hold of `run`, made with allocation `n` failing (once or from
// then on), against `base`, the run with room.
std::vector<std::string> CheckFailedRun(const SessionSpec& spec, const RunRecord& base, const RunRecord& run,
                                        std::uint64_t bound, std::uint64_t n) {
  std::vector<std::string> problems;
  if (!run.engine_made) {
    // The engine itself (the Windows library makes it on its heap): `new`
    // gave null and nothing ran.
    if (n != 1) problems.push_back("allocation " + std::to_string(n) + " left no engine made");
    if (!run.host_calls.empty() || !run.trace.empty() || !run.balanced)
      problems.push_back("with no engine made, the host was called or the ledger is off");
    return problems;
  }
  problems = CheckSound(spec, run, bound);
  if (lucompat_failing_heap::Failures() == 0)
    problems.push_back("allocation " + std::to_string(n) +
                       " was not reached: " + std::to_string(lucompat_failing_heap::Allocations()) + " were made");
  if (lucompat_failing_heap::OutstandingBlocks() != 0)
    problems.push_back(std::to_string(lucompat_failing_heap::OutstandingBlocks()) +
                       " block(s) of the heap were not given back");
  if (run.entries.size() != base.entries.size()) {
    problems.push_back("made " + std::to_string(run.entries.size()) + " entries");
    return problems;
  }
  // The checks before the failure answer as they do with room; the one it
  // fell in reports it.
  std::size_t k = 0;
  while (k < run.entries.size() && SameOutcome(run.entries[k], base.entries[k])) ++k;
  if (k == run.entries.size()) {
    problems.push_back("every check answered as it does with room");
    return problems;
  }
  const EntryRecord& failed = run.entries[k];
  const std::string where = std::string(CallName(failed.call)) + " (call " + std::to_string(k + 1) + "): ";
  if (failed.call != SessionSpec::Call::Editor) problems.push_back(where + "is no editor check but answered otherwise");
  if (failed.result != E_OUTOFMEMORY)
    problems.push_back(where + "returned " + std::to_string(failed.result) + ", not E_OUTOFMEMORY");
  if (failed.key) problems.push_back(where + "wrote the key \"" + *failed.key + "\"");
  if (spec.host.trace && Count(run, failed, kNoRoomLine) != 1)
    problems.push_back(where + "traced \"" + kNoRoomLine + "\" " + std::to_string(Count(run, failed, kNoRoomLine)) +
                       " time(s)");
  return problems;
}

TEST(AllocationFailure, EveryAllocationOfACheckFailingInTurnEndsInAResultWithEverythingGivenBack) {
  std::uint64_t sessions_allocating = 0, runs = 0;
  for (const NamedSession& named : Sessions()) {
    const std::uint64_t bound = HostCallBound(named.spec);
    lucompat_failing_heap::FailAllocation(0);
    const RunRecord base = lucompat_property::Run(named.spec, bound);
    const std::uint64_t allocations = lucompat_failing_heap::Allocations();
    ASSERT_EQ(CheckSound(named.spec, base, bound), std::vector<std::string>{}) << named.name << " with room";
    ASSERT_EQ(lucompat_failing_heap::OutstandingBlocks(), 0) << named.name << " with room";
    sessions_allocating += allocations > 0;
    for (std::uint64_t n = 1; n <= allocations; ++n) {
      for (const FailureMode& mode : kModes) {
        lucompat_failing_heap::FailAllocation(n, mode.failure);
        const RunRecord run = lucompat_property::Run(named.spec, bound);
        ++runs;
        const std::vector<std::string> problems = CheckFailedRun(named.spec, base, run, bound, n);
        if (!problems.empty()) {
          std::string text;
          for (const std::string& problem : problems) text += "  " + problem + "\n";
          ADD_FAILURE() << named.name << ", allocation " << n << " of " << allocations << " failing " << mode.name
                        << ":\n"
                        << text << "session:\n"
                        << ToSessionFile(named.spec) << "trace:\n"
                        << DescribeTrace(run);
          return;
        }
      }
    }
  }
  lucompat_failing_heap::FailAllocation(0);
  std::printf("allocation failure: %llu runs; %llu of the sessions allocate\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(sessions_allocating));
  // The sweep's tree sessions allocate, and so do most random ones.
  EXPECT_GE(sessions_allocating, kSeeds);
}

}  // namespace
}  // namespace lucompat_property
