/*
 * Puts a simulated host session and a capturing trace sink around each test, and turns the
 * reference ledger into text for failure messages. SetUp swaps the sink in first, Build then makes
 * and installs the session from the builder, and Start constructs the engine on it and drops the
 * trace so far. Teardown runs in reverse: engine, session, then the earlier sink.
 */
#include "host_fixture.h"

#include <sstream>

namespace lucompat_test {

namespace {

template <class T>
std::vector<T> Joined(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const std::vector<T>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

Lines Concat(std::initializer_list<Lines> parts) { return Joined(parts); }
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) { return Joined(parts); }

std::string DescribeLedger(const hostsim::Session& session) {
  std::ostringstream os;
  // A positive difference needs its plus added, while a negative one prints its own minus: 2 gives
  // "+2", -1 gives "-1".
  for (const auto& imbalance : session.Imbalances())
    os << "  " << imbalance.name << ": " << (imbalance.difference > 0 ? "+" : "") << imbalance.difference << "\n";
  for (const auto& below : session.ReleasesBelowZero())
    os << "  " << below.name << ": released below zero " << below.difference << " time(s)\n";
  for (const auto& misuse : session.Misuses())
    os << "  " << misuse.name << ": " << misuse.what << " " << misuse.count << " time(s)\n";
  return os.str();
}

void HostTest::SetUp() { _previous_sink = hostsim::SetTraceSink(&sink); }

void HostTest::TearDown() {
  if (session) session->Uninstall();
  hostsim::SetTraceSink(_previous_sink);
}

hostsim::Session& HostTest::Build() {
  session = b.Build();
  session->Install();
  return *session;
}

Lines HostTest::TakeTrace() {
  // A copy, so the lines outlive the Clear that follows.
  Lines lines = sink.lines();
  sink.Clear();
  return lines;
}

void HostTest::ExpectBalanced() const {
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->Balanced()) << "reference ledger:\n" << DescribeLedger(*session);
}

void EngineTest::TearDown() {
  // The engine's destructor still releases references, so it has to run before the base class
  // uninstalls the session.
  engine.reset();
  HostTest::TearDown();
}

LuCompatibilityIntCmdEngine& EngineTest::Start() {
  Build();
  engine = std::make_unique<LuCompatibilityIntCmdEngine>();
  ClearTrace();
  return *engine;
}

void EngineTest::DestroyEngine() { engine.reset(); }

void EngineTest::ExpectBalancedAfterDestroy() {
  DestroyEngine();
  ExpectBalanced();
}

}  // namespace lucompat_test
