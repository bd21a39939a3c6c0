// A captured session replays with what the engine gave on the session it was
// captured from: result, key, trace, identificators, hand-off and
// references, for both entries and with the representation-only switch off
// and on; and the capture itself gives back every reference it took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostsim/ops.h"

#include "generator.h"
#include "round_trip.h"
#include "session_file.h"
#include "session_spec.h"
#include "tool_runner.h"

namespace lucompat_capture_test {
namespace {

using hostsim::Entry;
using lucompat_property::Flavour;
using lucompat_property::SessionSpec;

constexpr Entry kEntries[] = {Entry::Editor, Entry::Ids};

// Builds the session twice, checks one and captures the other; the capture
// replayed must give the same outcome. Returns the captured text.
template <class Make>
std::string ExpectRoundTrip(Make make, Entry entry, bool rep_only) {
  SCOPED_TRACE(std::string(entry == Entry::Editor ? "editor" : "ids") + " entry, rep_only " +
               (rep_only ? "on" : "off"));
  std::unique_ptr<hostsim::Session> direct = make();
  const std::string expected = CheckOutcome(*direct, entry, rep_only);
  std::unique_ptr<hostsim::Session> captured = make();
  const CaptureRun run = Capture(*captured, entry, rep_only);
  EXPECT_EQ(run.hresult, S_OK);
  EXPECT_TRUE(run.balanced) << run.leftovers;
  EXPECT_EQ(run.leftovers, "");
  EXPECT_EQ(CheckOutcome(run.text, entry, rep_only), expected) << run.text;
  return run.text;
}

// Both entries; with `both_switches` the representation-only switch off and
// on, else as the session has it.
void ExpectRoundTrips(const SessionSpec& spec, bool both_switches = true) {
  for (Entry entry : kEntries)
    for (bool rep_only : {false, true})
      if (both_switches || rep_only == spec.rep_only)
        ExpectRoundTrip([&] { return lucompat_property::BuildSession(spec); }, entry, rep_only);
}

TEST(RoundTrip, EveryExample) {
  int examples = 0;
  for (const std::string& file : lucompat_tool_test::ExampleFiles()) {
    ++examples;
    SCOPED_TRACE(file);
    lucompat::LoadResult loaded = lucompat::LoadSessionFile(file);
    ASSERT_TRUE(loaded);
    const lucompat::SessionFile& model = loaded.file();
    for (Entry entry : kEntries)
      for (bool rep_only : {false, true})
        ExpectRoundTrip([&] { return lucompat::BuildSession(model); }, entry, rep_only);
  }
  EXPECT_GE(examples, 15);
}

// Every session of the first seeds in both flavours, but those with a
// call-numbered fault: a capture asks in an order of its own, so the k-th
// call of a check is not the k-th call of the capture. More seeds:
// LUCOMPAT_CAPTURE_SEEDS=3000 capture_tests.
TEST(RoundTrip, PropertySessions) {
  const char* seeds = std::getenv("LUCOMPAT_CAPTURE_SEEDS");
  const std::uint64_t last = seeds && *seeds ? std::stoull(seeds) : 150;
  int sessions = 0, faults = 0;
  for (std::uint64_t seed = 1; seed <= last; ++seed) {
    for (Flavour flavour : {Flavour::Faulty, Flavour::Modelled}) {
      SessionSpec spec = lucompat_property::GenerateSession(seed, flavour);
      if (spec.fail_call != 0) continue;
      SCOPED_TRACE("seed " + std::to_string(seed) + (flavour == Flavour::Faulty ? " faulty\n" : " modelled\n") +
                   lucompat_property::ToSessionFile(spec));
      ++sessions;
      faults += static_cast<int>(spec.FaultCount());
      ExpectRoundTrips(spec);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(sessions, static_cast<int>(last * 4 / 3));
  EXPECT_GT(faults, 500) << "the sessions carry faults by operation";
}

// The sweep's fixed sessions with one operation answering otherwise on one
// object, or host-wide: each failing with E_FAIL, or succeeding with 2 (the
// random sessions above answer with the other results).
TEST(RoundTrip, FaultByOperation) {
  // Every operation a session file may name, as the stand-in lists them.
  std::vector<std::string> per_object, host_wide;
  for (int op = 0; op <= static_cast<int>(hostsim::Op::SetDWSSupportModeType); ++op) {
    const auto o = static_cast<hostsim::Op>(op);
    std::vector<int> args = {0};
    if (o == hostsim::Op::QueryInterface)
      for (int i = 1; i < hostsim::kIfaceCount; ++i) args.push_back(i);
    if (o == hostsim::Op::Next) args = {1, 2};
    if (o == hostsim::Op::IsAttachedToWorkspace) args = {1, 0};
    for (int arg : args) {
      if (hostsim::IsPerObjectOp(o)) per_object.push_back(hostsim::OpName({o, arg}));
      if (hostsim::IsHostWideOp(o)) host_wide.push_back(hostsim::OpName({o, arg}));
    }
  }
  ASSERT_EQ(per_object.size(), 27u);
  ASSERT_EQ(host_wide.size(), 6u);
  const HRESULT results[] = {E_FAIL, 2};
  int cases = 0;
  for (const lucompat_property::NamedSession& named : lucompat_property::SweepSessions()) {
    auto run = [&](SessionSpec spec, const std::string& where) {
      SCOPED_TRACE(named.name + ": " + where);
      ++cases;
      ExpectRoundTrips(spec, /*both_switches=*/false);
    };
    for (HRESULT result : results) {
      for (const std::string& op : host_wide) {
        SessionSpec spec = named.spec;
        spec.host_faults.push_back({op, result});
        run(spec, op + " -> " + std::to_string(result));
      }
      for (std::size_t i = 0; i < named.spec.objects.size(); ++i) {
        for (const std::string& op : per_object) {
          SessionSpec spec = named.spec;
          spec.objects[i].faults.push_back({op, result});
          run(spec, spec.objects[i].id + " " + op + " -> " + std::to_string(result));
        }
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(cases, 500);
}

// A host may answer a query with S_OK and no pointer: every example with one
// of its objects answering each of the nine queries that way, alone and with
// a success result of its own, for both entries.
TEST(RoundTrip, QueryAnsweredNull) {
  int cases = 0;
  for (const std::string& file : lucompat_tool_test::ExampleFiles()) {
    const nlohmann::json example = nlohmann::json::parse(lucompat_tool_test::ReadFile(file));
    for (const auto& [id, object] : example["objects"].items()) {
      for (int iface = 0; iface < hostsim::kIfaceCount; ++iface) {
        const std::string op = hostsim::OpName({hostsim::Op::QueryInterface, iface});
        for (const bool own_result : {false, true}) {
          nlohmann::json changed = example;
          changed["objects"][id]["null"] = {op};
          if (own_result) changed["objects"][id]["results"][op] = 1;
          const std::string text = changed.dump();
          lucompat::LoadResult loaded = lucompat::ParseSessionFile(text);
          ASSERT_TRUE(loaded) << text;
          SCOPED_TRACE(std::filesystem::path(file).filename().string() + ": " + id + " answers " + op + " with null" +
                       (own_result ? " and 1" : ""));
          ++cases;
          for (Entry entry : kEntries)
            ExpectRoundTrip([&] { return lucompat::BuildSession(loaded.file()); }, entry, false);
          if (HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(cases, 500);
}

// A host command may capture without a batch context: the file then keeps
// the hand-off's defaults and says so.
TEST(RoundTrip, WithoutContextTheHandoffIsNotAsked) {
  lucompat::LoadResult loaded = lucompat::LoadSessionFile(lucompat_tool_test::Source("examples/exportable.json"));
  ASSERT_TRUE(loaded);
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  session->settings().dws_support = 1;
  const CaptureRun run = Capture(*session, Entry::Editor, false, /*no_context=*/true);
  ASSERT_EQ(run.hresult, S_OK);
  EXPECT_EQ(run.leftovers, "");
  EXPECT_NE(run.text.find("\"handoff\": false"), std::string::npos) << run.text;
  EXPECT_EQ(session->CountCalls("GetObjectManager"), 0u);
}

}  // namespace
}  // namespace lucompat_capture_test
