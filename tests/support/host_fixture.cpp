#include "host_fixture.h"

#include <sstream>

namespace lucompat_test {

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string DescribeLedger(const hostsim::Session& session) {
  std::ostringstream os;
  for (const auto& imbalance : session.Imbalances())
    os << "  " << imbalance.name << ": " << (imbalance.difference > 0 ? "+" : "") << imbalance.difference << "\n";
  for (const auto& below : session.ReleasesBelowZero())
    os << "  " << below.name << ": released below zero " << below.difference << " time(s)\n";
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
  Lines lines = sink.lines();
  sink.Clear();
  return lines;
}

void HostTest::ExpectBalanced() const {
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->Balanced()) << "reference ledger:\n" << DescribeLedger(*session);
}

void EngineTest::TearDown() {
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
