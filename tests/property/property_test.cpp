// Random sessions with random faults, and a sweep that fails every host call
// of a few fixed sessions in turn. Every run must end within its bound of
// host calls, give back every reference exactly once, destroy every host value
// object, write a known key only when the verdict ran and trace only the
// engine's own texts; fault-free runs must also match the model. Every random
// session and every faulty run of the sweep is made again with the trace
// channel switched, under the same faults and call numbers, and must give the
// same results, keys, identificators, hand-off, host calls and references.
//
//   property_tests                      seeds 1..kDefaultSeeds, every sweep
//   property_tests --seed 1234          one seed (both flavours), no sweep
//   property_tests --seeds 1..500       a range (or a list: 3,17,40)
//   property_tests --sweep opened_root:17:persistent
//   property_tests --seed 1234 --print  the seed's two sessions as session files
//   property_tests --seed 1234 --print --flavour faulty > s.json
//                                       one of them, a file `lucompat check` loads
//                                       (the calls of the run on standard error)
//   LUCOMPAT_PROPERTY_SEEDS=1..500 property_tests
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "generator.h"
#include "model.h"
#include "runner.h"

namespace lucompat_property {
namespace {

constexpr std::uint64_t kDefaultSeeds = 1000;

struct Options {
  std::string program = "property_tests";
  std::vector<std::uint64_t> seeds;
  std::string seeds_text;
  bool seeds_given = false;
  /// name[:k[:mode]] of the sweep to run alone.
  std::optional<std::string> sweep;
  unsigned timeout_seconds = 120;
  bool print = false;
  /// The flavours --print writes.
  std::vector<Flavour> flavours{Flavour::Faulty, Flavour::Modelled};
};

Options& options() {
  static Options o;
  return o;
}

// How the engine settles the points left open in the expansion.
constexpr ModelChoices kChoices{};

struct Totals {
  std::uint64_t sessions = 0, faults = 0, host_calls = 0, failures = 0;
  /// The largest share of its bound of host calls that a run used.
  double bound_used = 0;
  void Add(const SessionSpec& spec, const RunRecord& run, std::uint64_t bound) {
    ++sessions;
    faults += spec.FaultCount();
    host_calls += run.fallible_calls;
    bound_used = std::max(bound_used, static_cast<double>(run.fallible_calls) / static_cast<double>(bound));
  }
};

std::string Lines(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& problem : problems) out += "  " + problem + "\n";
  return out;
}

void Report(Totals& totals, const std::string& what, const std::string& replay, const SessionSpec& spec,
            const RunRecord& run, const std::vector<std::string>& problems) {
  ++totals.failures;
  std::ostringstream os;
  os << what << ":\n" << Lines(problems) << "replay: " << replay << "\n";
  // The first failures carry the whole session and trace; later ones only
  // their replay command, to keep the output readable.
  if (totals.failures <= 3)
    os << "session:\n" << ToSessionFile(spec) << RunNote(spec) << "trace:\n" << DescribeTrace(run);
  ADD_FAILURE() << os.str();
}

std::string SeedReplay(std::uint64_t seed) { return options().program + " --seed " + std::to_string(seed); }

void Summary(const char* what, const Totals& totals) {
  std::printf(
      "property: %s: seeds %s: %llu sessions, %llu faults injected, %llu fallible host calls, at most %.1f%% of a "
      "run's bound\n",
      what, options().seeds_text.c_str(), static_cast<unsigned long long>(totals.sessions),
      static_cast<unsigned long long>(totals.faults), static_cast<unsigned long long>(totals.host_calls),
      100 * totals.bound_used);
}

RunRecord Guarded(const SessionSpec& spec, std::uint64_t bound, const std::string& what, const std::string& replay) {
  SetReplayNote(what + "\nreplay: " + replay + "\nsession:\n" + ToSessionFile(spec) + RunNote(spec));
  ArmWatchdog(options().timeout_seconds);
  RunRecord run = Run(spec, bound);
  ArmWatchdog(0);
  return run;
}

// Runs `spec` again with the trace channel switched, the same faults on the
// same objects and the same call numbers, and adds to `problems` everything
// but the trace that differs from `run`: the engine's work must not depend on
// the channel, so both runs make the same host calls.
void AddTraceSwitched(const SessionSpec& spec, const RunRecord& run, std::uint64_t bound, const std::string& what,
                      const std::string& replay, std::vector<std::string>& problems) {
  SessionSpec switched = spec;
  switched.host.trace = !spec.host.trace;
  const RunRecord other = Guarded(switched, bound, what + ", trace switched", replay);
  for (const std::string& problem : CheckSameOutcome(run, other, false))
    problems.push_back("with the trace channel " + std::string(switched.host.trace ? "on" : "off") + ", " + problem);
}

TEST(RandomSessions, FaultyRunsEndSoundly) {
  if (options().sweep) GTEST_SKIP() << "a single sweep was asked for";
  Totals totals;
  for (std::uint64_t seed : options().seeds) {
    const SessionSpec spec = GenerateSession(seed, Flavour::Faulty);
    const std::uint64_t bound = HostCallBound(spec);
    const std::string what = "seed " + std::to_string(seed) + " with faults";
    const RunRecord run = Guarded(spec, bound, what, SeedReplay(seed));
    totals.Add(spec, run, bound);
    std::vector<std::string> problems = CheckSound(spec, run, bound);
    // Every eighth session runs twice and must give the same outcome.
    if (seed % 8 == 0) {
      const RunRecord again = Guarded(spec, bound, what + ", run again", SeedReplay(seed));
      const std::vector<std::string> differences = CheckSameOutcome(run, again);
      problems.insert(problems.end(), differences.begin(), differences.end());
    }
    AddTraceSwitched(spec, run, bound, what, SeedReplay(seed), problems);
    if (!problems.empty()) Report(totals, what, SeedReplay(seed), spec, run, problems);
  }
  Summary("random sessions with faults", totals);
}

TEST(RandomSessions, FaultFreeRunsMatchTheModel) {
  if (options().sweep) GTEST_SKIP() << "a single sweep was asked for";
  Totals totals;
  std::map<std::string, int> keys;
  for (std::uint64_t seed : options().seeds) {
    const SessionSpec spec = GenerateSession(seed, Flavour::Modelled);
    const std::uint64_t bound = HostCallBound(spec);
    const std::string what = "seed " + std::to_string(seed) + " without faults";
    const RunRecord run = Guarded(spec, bound, what, SeedReplay(seed));
    totals.Add(spec, run, bound);
    std::vector<std::string> problems = CheckSound(spec, run, bound);
    const std::vector<std::string> differences = CheckAgainstModel(Predict(spec, kChoices), run);
    problems.insert(problems.end(), differences.begin(), differences.end());
    AddTraceSwitched(spec, run, bound, what, SeedReplay(seed), problems);
    if (!problems.empty()) Report(totals, what, SeedReplay(seed), spec, run, problems);
    for (const EntryRecord& entry : run.entries)
      if (entry.call != SessionSpec::Call::FillIds) ++keys[entry.key.value_or("(none)")];
  }
  Summary("random sessions without faults", totals);
  std::printf("property: keys written by the fault-free runs:");
  for (const auto& [key, count] : keys) std::printf(" %s %d;", key.c_str(), count);
  std::printf("\n");
}

TEST(FaultSweep, EveryFailingCallLeavesTheEngineSound) {
  if (options().seeds_given && !options().sweep) GTEST_SKIP() << "only seeds were asked for";
  std::string only_name;
  std::uint64_t only_k = 0;
  std::string only_mode;
  if (options().sweep) {
    std::istringstream in(*options().sweep);
    std::getline(in, only_name, ':');
    std::string k;
    if (std::getline(in, k, ':')) only_k = std::stoull(k);
    std::getline(in, only_mode);
  }
  Totals totals;
  bool found = only_name.empty();
  for (const NamedSession& named : SweepSessions()) {
    if (!only_name.empty() && named.name != only_name) continue;
    found = true;
    const std::uint64_t bound = HostCallBound(named.spec);
    const std::string base_replay = options().program + " --sweep " + named.name;
    const RunRecord base = Guarded(named.spec, bound, named.name + " without faults", base_replay);
    totals.Add(named.spec, base, bound);
    const std::vector<std::string> base_problems = CheckSound(named.spec, base, bound);
    if (!base_problems.empty())
      Report(totals, named.name + " without faults", base_replay, named.spec, base, base_problems);
    const std::uint64_t calls = base.fallible_calls;
    for (std::uint64_t k = 1; k <= calls; ++k) {
      if (only_k != 0 && k != only_k) continue;
      for (const SweepMode& mode : kSweepModes) {
        if (!only_mode.empty() && only_mode != mode.name) continue;
        SessionSpec spec = named.spec;
        spec.fail_call = k;
        spec.fail_call_persistent = mode.persistent;
        spec.fail_call_result = mode.result;
        const std::string what = named.name + ", call " + std::to_string(k) + " " + mode.name;
        const std::string replay = base_replay + ":" + std::to_string(k) + ":" + mode.name;
        const RunRecord run = Guarded(spec, bound, what, replay);
        totals.Add(spec, run, bound);
        std::vector<std::string> problems = CheckSound(spec, run, bound);
        AddTraceSwitched(spec, run, bound, what, replay, problems);
        if (!problems.empty()) Report(totals, what, replay, spec, run, problems);
      }
    }
    std::printf("property: sweep %s: %llu fallible host calls without faults\n", named.name.c_str(),
                static_cast<unsigned long long>(calls));
  }
  EXPECT_TRUE(found) << "no sweep session is named " << only_name;
  std::printf(
      "property: fault sweep: %llu sessions, %llu faults injected, %llu fallible host calls, at most %.1f%% of a run's "
      "bound\n",
      static_cast<unsigned long long>(totals.sessions), static_cast<unsigned long long>(totals.faults),
      static_cast<unsigned long long>(totals.host_calls), 100 * totals.bound_used);
}

// "7", "1..500" or "3,17,40".
std::optional<std::vector<std::uint64_t>> ParseSeeds(const std::string& text) {
  std::vector<std::uint64_t> seeds;
  try {
    if (const auto dots = text.find(".."); dots != std::string::npos) {
      const std::uint64_t first = std::stoull(text.substr(0, dots));
      const std::uint64_t last = std::stoull(text.substr(dots + 2));
      if (first > last) return std::nullopt;
      for (std::uint64_t s = first; s <= last; ++s) seeds.push_back(s);
      return seeds;
    }
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) seeds.push_back(std::stoull(item));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (seeds.empty()) return std::nullopt;
  return seeds;
}

int Usage(const char* problem) {
  std::fprintf(stderr,
               "property_tests: %s\n"
               "usage: property_tests [--seed N | --seeds A..B | --seeds A,B,...] [--sweep NAME[:K[:MODE]]]\n"
               "                      [--timeout SECONDS] [--print [--flavour faulty|modelled]] [gtest flags]\n"
               "       LUCOMPAT_PROPERTY_SEEDS=A..B sets the seeds when no option does\n",
               problem);
  return 2;
}

}  // namespace
}  // namespace lucompat_property

int main(int argc, char** argv) {
  using namespace lucompat_property;
  ::testing::InitGoogleTest(&argc, argv);
  Options& o = options();
  o.program = argv[0];
  std::optional<std::string> seeds_text;
  if (const char* env = std::getenv("LUCOMPAT_PROPERTY_SEEDS"); env && *env) seeds_text = env;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--seed" || arg == "--seeds") {
      if (!(v = value())) return Usage("--seed needs a value");
      seeds_text = *v;
      o.seeds_given = true;
    } else if (arg == "--sweep") {
      if (!(v = value())) return Usage("--sweep needs a value");
      o.sweep = *v;
    } else if (arg == "--print") {
      o.print = true;
    } else if (arg == "--flavour") {
      if (!(v = value())) return Usage("--flavour needs a value");
      if (*v == "faulty")
        o.flavours = {Flavour::Faulty};
      else if (*v == "modelled")
        o.flavours = {Flavour::Modelled};
      else
        return Usage(("unknown flavour " + *v + " (faulty or modelled)").c_str());
    } else if (arg == "--timeout") {
      if (!(v = value())) return Usage("--timeout needs a value");
      o.timeout_seconds = static_cast<unsigned>(std::stoul(*v));
    } else {
      return Usage(("unknown argument " + arg).c_str());
    }
  }
  if (!seeds_text) seeds_text = "1.." + std::to_string(kDefaultSeeds);
  const auto seeds = ParseSeeds(*seeds_text);
  if (!seeds) return Usage(("bad seeds: " + *seeds_text).c_str());
  o.seeds = *seeds;
  o.seeds_text = *seeds_text;
  if (o.print) {
    for (std::uint64_t seed : o.seeds)
      for (Flavour flavour : o.flavours) {
        const SessionSpec spec = GenerateSession(seed, flavour);
        std::printf("%s", ToSessionFile(spec).c_str());
        std::fprintf(stderr, "%s", RunNote(spec).c_str());
      }
    return 0;
  }
  return RUN_ALL_TESTS();
}
