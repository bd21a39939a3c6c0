// Fixture for tests that run the engine on a session of the host stand-in.
//
//   TEST_F(EngineTest, Something) {
//     b.Reference("R");
//     b.Editor({"R"});
//     Start();                       // builds, installs, constructs the engine
//     ...
//     EXPECT_EQ(Trace(), (Lines{Enter("..."), Log("...")}));
//     ExpectBalancedAfterDestroy();
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LuCompatibilityIntCmdEngine.h"
#include "engine_inspect.h"
#include "hostsim/builder.h"
#include "hostsim/session.h"
#include "hostsim/trace.h"

namespace lucompat_test {

using hostsim::TraceLevel;
using hostsim::TraceLine;
using Lines = std::vector<TraceLine>;

inline TraceLine Enter(std::string text) { return {TraceLevel::Enter, std::move(text)}; }
inline TraceLine Leave(std::string text) { return {TraceLevel::Leave, std::move(text)}; }
inline TraceLine Log(std::string text) { return {TraceLevel::Log, std::move(text)}; }
inline TraceLine Warning(std::string text) { return {TraceLevel::Warning, std::move(text)}; }
inline TraceLine Error(std::string text) { return {TraceLevel::Error, std::move(text)}; }

/// Concatenates line lists, for traces made of known pieces.
Lines Concat(std::initializer_list<Lines> parts);
/// Concatenates event lists (the stand-in's lifetime log).
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);

/// Every imbalance and release below zero of `session`, one per line.
std::string DescribeLedger(const hostsim::Session& session);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Builds the session from `b` and installs it.
  hostsim::Session& Build();
  /// The lines captured since the last TakeTrace()/ClearTrace().
  Lines TakeTrace();
  void ClearTrace() { sink.Clear(); }
  const Lines& trace() const { return sink.lines(); }

  void ExpectBalanced() const;

  hostsim::SessionBuilder b;
  std::unique_ptr<hostsim::Session> session;
  hostsim::CaptureSink sink;

 private:
  hostsim::TraceSink* _previous_sink = nullptr;
};

class EngineTest : public HostTest {
 protected:
  void TearDown() override;

  /// Builds and installs the session, constructs the engine and drops the
  /// constructor's trace line.
  LuCompatibilityIntCmdEngine& Start();
  /// Destroys the engine (its destructor releases the identificators).
  void DestroyEngine();
  /// Destroys the engine, then expects every reference to be back.
  void ExpectBalancedAfterDestroy();

  std::unique_ptr<LuCompatibilityIntCmdEngine> engine;
};

}  // namespace lucompat_test
