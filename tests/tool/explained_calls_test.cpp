// The check records only the calls the explanation reads (ExplainedCalls);
// the explanation worked out from that log is the one the whole log gives,
// on every session of the property generator and of the fault sweep.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LuCompatibilityIntCmdEngine.h"
#include "check_run.h"
#include "engine_inspect.h"
#include "explain.h"
#include "generator.h"
#include "session_spec.h"

namespace lucompat_tool_test {
namespace {

using lucompat_property::Flavour;

// Every field of an explanation, one line each.
std::string Text(const lucompat::Explanation& e) {
  // Flattening to text lets one comparison cover the whole explanation and print a readable
  // difference. The order of tests, culprits and unchecked objects counts too.
  std::ostringstream out;
  for (const lucompat::TestFinding& t : e.tests) {
    out << "test " << t.test << (t.failed ? " failed" : " passed") << "\n";
    for (const lucompat::Culprit& c : t.culprits) out << "  culprit " << c.id << ": " << c.reason << "\n";
    // An unset answer writes no line, while a set but empty one still does, so the two stay
    // distinct.
    if (t.host_answer) out << "  host " << *t.host_answer << "\n";
    if (t.note) out << "  note " << *t.note << "\n";
  }
  for (const lucompat::UncheckedObject& u : e.unchecked) out << "unchecked " << u.id << ": " << u.reason << "\n";
  out << "scope " << e.scope_size << "\n";
  return out.str();
}

// Discards the trace, which plays no part in the comparison.
class NullSink : public hostsim::TraceSink {
 public:
  void Write(hostsim::TraceLevel, std::string_view) override {}
};

// The explanation of one run of the entry with every call recorded.
lucompat::Explanation ExplainFromWholeLog(hostsim::Session& session, bool rep_only) {
  // The sink lives on this stack frame, so the previous one must be put back before returning.
  NullSink sink;
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session.Install();
  auto engine = std::make_unique<LuCompatibilityIntCmdEngine>();
  VEXUnicodeString key("");
  const auto rep = static_cast<unsigned char>(rep_only ? 1 : 0);
  // Recording covers the entry call alone: it starts once the engine exists and stops before the
  // engine's list is read below.
  session.RecordCalls(true);
  HRESULT hr;
  if (session.entry() == hostsim::Entry::Editor) {
    hr = engine->CheckObjectsInEditor(key, rep);
  } else {
    VEXListValVEXPLMID ids;
    session.AppendIds(ids);
    hr = engine->CheckObjectsInUX(ids, key, rep);
  }
  session.RecordCalls(false);
  const VEXListPtrVEXIAdpPLMIdentificator& list = lucompat_inspect::Identificators(*engine);
  std::vector<std::int64_t> positions;
  // The list counts from 1. A null element is kept as -1, so later positions do not shift.
  for (int i = 1; i <= list.Size(); ++i) positions.push_back(list[i] ? session.PositionBehind(list[i]) : -1);
  lucompat::RunFacts facts;
  facts.entry = session.entry();
  facts.rep_only = rep_only;
  facts.hresult = hr;
  // An empty key leaves the fact unset instead of storing an empty string.
  if (!hostsim::Text(key).empty()) facts.key = hostsim::Text(key);
  facts.session = &session;
  // The facts hold pointers to the session and to this local vector, so both must outlive the call
  // to Explain.
  facts.identificators = &positions;
  lucompat::Explanation explanation = lucompat::Explain(facts);
  // The log is dropped only after Explain has run, since the explanation is worked out from it.
  session.ClearCalls();
  // Teardown reverses the set-up: the engine goes while the session is still installed, then the
  // session, then the sink.
  engine.reset();
  session.Uninstall();
  hostsim::SetTraceSink(previous);
  return explanation;
}

TEST(ExplainedCalls, TheKeptCallsExplainARunAsTheWholeLogDoes) {
  std::vector<std::pair<std::string, lucompat_property::SessionSpec>> sessions;
  for (std::uint64_t seed = 1; seed <= 60; ++seed)
    for (Flavour flavour : {Flavour::Faulty, Flavour::Modelled})
      sessions.emplace_back("seed " + std::to_string(seed), lucompat_property::GenerateSession(seed, flavour));
  // Each swept session is repeated with five values of fail_call; the variant with 9 is the one
  // marked persistent.
  for (lucompat_property::NamedSession& named : lucompat_property::SweepSessions())
    for (std::uint64_t k : {0, 1, 2, 5, 9}) {
      lucompat_property::SessionSpec spec = named.spec;
      spec.fail_call = k;
      spec.fail_call_persistent = k == 9;
      sessions.emplace_back("sweep " + named.name + " call " + std::to_string(k), std::move(spec));
    }
  int explained = 0;
  for (const auto& [name, spec] : sessions) {
    const std::string text = lucompat_property::ToSessionFile(spec);
    // The whole session file is in the trace, so a failing case can be replayed from the message.
    SCOPED_TRACE(name + "\n" + text);
    for (bool rep_only : {false, true}) {
      // Each run gets a session freshly built from the same spec, so nothing the first run changed
      // or recorded can reach the second.
      std::unique_ptr<hostsim::Session> full = lucompat_property::BuildSession(spec);
      const lucompat::Explanation expected = ExplainFromWholeLog(*full, rep_only);

      std::unique_ptr<hostsim::Session> kept = lucompat_property::BuildSession(spec);
      lucompat::CheckOptions options;
      options.entry = kept->entry();
      options.rep_only = rep_only;
      options.keep_trace = false;
      options.explain = true;
      const lucompat::Report report = lucompat::RunCheck(*kept, options);
      EXPECT_EQ(Text(report.explanation), Text(expected)) << (rep_only ? "representation only" : "");
      // Adds one for each run with a finding, so a session can count twice, once per rep_only
      // value.
      explained += !expected.tests.empty() || !expected.unchecked.empty();
    }
  }
  // Two empty explanations agree trivially; this keeps the test from passing on those alone.
  EXPECT_GT(explained, 100) << "too few sessions with anything to explain";
}

}  // namespace
}  // namespace lucompat_tool_test
