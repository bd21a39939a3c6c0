// Editor entry with the trace channel on and off: every pass rebuilds the
// identificator list and the verdict list from the whole component list
// either way, so both runs of a session make the same host calls and leave
// the same result, key, identificators and references, also when the host's
// answers change from one call to the next.
#include <functional>
#include <map>
#include <optional>

#include "../scope/scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;

/// The `call`-th fallible host call fails once.
struct CallFault {
  std::uint64_t call;
};

struct Outcome {
  HRESULT result;
  std::string key;
  Names identificators;
  /// The stand-in's call log: "GetAdpID RA -> -2147467259".
  std::vector<std::string> calls;
  /// The fallible ones among them, which call-numbered faults count.
  std::vector<std::string> fallible;
  /// References outstanding right after the check, by ledger entry.
  std::map<std::string, std::int64_t> held;
  bool balanced;
};

Outcome CheckEditor(const std::function<void(hostsim::SessionBuilder&)>& fill, bool traced,
                    std::optional<CallFault> fault = std::nullopt) {
  hostsim::SessionBuilder b;
  fill(b);
  b.Host().trace = traced;
  if (fault) b.FailCall(fault->call, false);
  std::unique_ptr<hostsim::Session> session = b.Build();
  hostsim::CaptureSink sink;
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session->Install();
  session->RecordCalls(true);
  Outcome out;
  {
    LuCompatibilityIntCmdEngine engine;
    VEXUnicodeString key("untouched");
    out.result = engine.CheckObjectsInEditor(key, 0);
    out.key = hostsim::Text(key);
    out.identificators = NamesOf(*session, lucompat_inspect::Identificators(engine));
    for (const hostsim::Session::Imbalance& imbalance : session->Imbalances())
      out.held[imbalance.name] = imbalance.difference;
  }
  for (const hostsim::Session::Call& call : session->calls()) {
    out.calls.push_back(hostsim::Session::CallText(call));
    if (hostsim::IsFallibleOp(call.key.op)) out.fallible.push_back(out.calls.back());
  }
  out.balanced = session->Balanced();
  EXPECT_EQ(sink.lines().empty(), !traced);
  session->Uninstall();
  hostsim::SetTraceSink(previous);
  return out;
}

/// The references an engine holds between calls: one per identificator.
std::map<std::string, std::int64_t> HeldFor(const Names& identificators) {
  std::map<std::string, std::int64_t> held;
  for (const std::string& id : identificators) ++held[id + ".identificator"];
  return held;
}

// A reference with an instance of a reference, and a publication without
// identificator: four components, three identificators.
void Tree(hostsim::SessionBuilder& b, const std::string& r) {
  b.Reference(r).Children({r + "I"}).Publications({r + "U"});
  b.Instance(r + "I").Of(r + "A");
  b.Reference(r + "A");
  b.Publication(r + "U");
}

struct Case {
  const char* name;
  std::function<void(hostsim::SessionBuilder&)> fill;
  std::optional<CallFault> fault;
  HRESULT result;
  std::string key;
  Names identificators;
  /// The call the fault hits, as the call log shows it ("" without fault).
  std::string failed_call;
};

TEST(EditorTraceChannel, BothModesMakeTheSameCallsAndLeaveTheSame) {
  const Case cases[] = {
      {"three roots",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         Tree(b, "T");
         b.Editor({"R", "S", "T"});
       },
       std::nullopt,
       S_OK,
       "No_Err",
       {"R", "RI", "RA", "S", "SI", "SA", "T", "TI", "TA"},
       ""},
      {"a null root and a root given twice",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         b.Editor({"R", kNull, "S", "R"});
       },
       std::nullopt,
       S_OK,
       "No_Err",
       {"R", "RI", "RA", "S", "SI", "SA", "R", "RI", "RA"},
       ""},
      {"a component without identificator in a later root",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         b.Object("SA").Fail("GetAdpID");
         b.Editor({"R", "S"});
       },
       std::nullopt,
       S_OK,
       "No_Err",
       {"R", "RI", "RA", "S", "SI"},
       ""},
      {"a root opened between two that expand",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         b.Other("X").Opens({"X", "Y"});
         b.Other("Y").Type("PLMCoreReference");
         b.Object("X").Type("PLMCoreReference");
         Tree(b, "S");
         b.Editor({"R", "X", "S"});
       },
       std::nullopt,
       S_OK,
       "No_Err",
       {"R", "RI", "RA", "X", "Y", "S", "SI", "SA"},
       ""},
      // RA is not the best so far and its identificator is refused once, in
      // the first pass: the second pass asks again, and RA reaches the
      // verdict.
      {"an identificator refused once below the first root",
       [](hostsim::SessionBuilder& b) {
         b.Reference("R").Children({"RI"});
         b.Instance("RI").Of("RA");
         b.Reference("RA").Bsf(false);
         b.Reference("S");
         b.Editor({"R", "S"});
       },
       CallFault{12},
       S_OK,
       "ErrorMsg.NOTBSFObjFound",
       {"R", "RI", "RA", "S"},
       "GetAdpID RA -> -2147467259"},
      // The first root's identificator is refused once, in the second pass:
      // the last walk is the one that counts.
      {"an identificator refused once in the last pass",
       [](hostsim::SessionBuilder& b) {
         b.Reference("R");
         b.Reference("S");
         b.Editor({"R", "S"});
       },
       CallFault{7},
       S_OK,
       "No_Err",
       {"S"},
       "GetAdpID R -> -2147467259"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome traced = CheckEditor(c.fill, true, c.fault);
    const Outcome untraced = CheckEditor(c.fill, false, c.fault);
    for (const Outcome* out : {&traced, &untraced}) {
      SCOPED_TRACE(out == &traced ? "traced" : "untraced");
      EXPECT_EQ(out->result, c.result);
      EXPECT_EQ(out->key, c.key);
      EXPECT_EQ(out->identificators, c.identificators);
      EXPECT_EQ(out->held, HeldFor(c.identificators));
      EXPECT_TRUE(out->balanced);
      if (c.fault) {
        ASSERT_GE(out->fallible.size(), c.fault->call);
        EXPECT_EQ(out->fallible[c.fault->call - 1], c.failed_call);
      }
    }
    EXPECT_EQ(untraced.calls, traced.calls);
  }
}

}  // namespace
}  // namespace lucompat_test::scope
