// Components counted from a session before the check, against the component
// list the engine builds.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "check_run.h"
#include "expansion_count.h"
#include "generate.h"
#include "session_file.h"
#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// The session of a session file's text (an empty one when it is refused).
std::unique_ptr<hostsim::Session> Load(const std::string& text) {
  lucompat::LoadError error;
  std::unique_ptr<hostsim::Session> session = lucompat::LoadAndBuild(text, error);
  EXPECT_NE(session, nullptr) << error.Describe("session");
  return session ? std::move(session) : hostsim::SessionBuilder().Build();
}

// The size of the component list after the last root, as the engine traces it.
std::uint64_t EngineComponents(hostsim::Session& session) {
  lucompat::CheckOptions options;
  options.entry = session.entry();
  lucompat::Report report = lucompat::RunCheck(session, options);
  static const std::regex belong(" - (\\d+) component\\(s\\) belong\\(s\\) to root number");
  std::uint64_t last = 0;
  std::smatch m;
  for (const auto& line : *report.trace)
    if (std::regex_search(line.text, m, belong)) last = std::stoull(m[1].str());
  return last;
}

TEST(ExpansionCount, MatchesTheEngineOnSessionsWithoutFaults) {
  std::vector<std::pair<std::string, std::string>> sessions;
  for (const char* example : {"dws", "e_r_type", "exportable", "need_save", "not_bsf", "occurrence", "only_rep",
                              "several_roots", "standalone_rep"})
    sessions.emplace_back(example, ReadFile(Source(std::string("examples/") + example + ".json")));
  struct Shape {
    const char* name;
    bool occurrence;
    int fanout, depth;
    double share, reps;
  } shapes[] = {
      {"shared reference tree", false, 3, 4, 0.6, 0.3},
      {"fully shared", false, 2, 9, 1.0, 0.0},
      {"occurrence tree", true, 3, 3, 0.5, 0.4},
      // Nothing shared: every node is reached once.
      {"unshared reference tree", false, 4, 4, 0.0, 0.3},
      {"unshared occurrence tree", true, 3, 4, 0.0, 0.4},
  };
  // One reference using some references once and others several times
  // among its instances, and references below it using the same ones again:
  // every use of an edge is counted, whichever reference made it first.
  sessions.emplace_back("uses repeated among instances", R"({"format": "lucompat-session/1",
    "editor": {"roots": ["R"]}, "objects": {
      "R": {"kind": "reference", "children": ["I1", "I2", "I3", "I4", "I5", "I6"]},
      "I1": {"kind": "instance", "of": "A"}, "I2": {"kind": "instance", "of": "B"},
      "I3": {"kind": "instance", "of": "A"}, "I4": {"kind": "instance", "of": "C"},
      "I5": {"kind": "instance", "of": "A"}, "I6": {"kind": "instance", "of": "B"},
      "A": {"kind": "reference", "children": ["J1", "J2", "J3"]},
      "J1": {"kind": "instance", "of": "B"}, "J2": {"kind": "instance", "of": "C"}, "J3": {"kind": "instance", "of": "B"},
      "B": {"kind": "reference", "children": ["K1", "K2"]},
      "K1": {"kind": "instance", "of": "C"}, "K2": {"kind": "instance", "of": "C"},
      "C": {"kind": "reference"}}})");
  for (const Shape& s : shapes) {
    lucompat::GenerateOptions o;
    o.occurrence = s.occurrence;
    o.fanout = s.fanout;
    o.depth = s.depth;
    o.share = s.share;
    o.reps = s.reps;
    sessions.emplace_back(s.name, lucompat::GenerateSession(o));
  }
  for (const auto& [name, text] : sessions) {
    SCOPED_TRACE(name);
    std::unique_ptr<hostsim::Session> session = Load(text);
    const std::uint64_t counted = lucompat::CountComponents(*session, session->entry());
    EXPECT_EQ(counted, EngineComponents(*session));
  }
}

// Where the engine's list is dropped (a cycle, a root that faults), the count
// is what it collected in all: the expansion up to where it stopped and what
// the opening loaded.
TEST(ExpansionCount, CyclesAndOpenedRoots) {
  const std::string head = R"({"format": "lucompat-session/1", "editor": {"roots": ["A"]}, "objects": {)";
  struct Case {
    const char* name;
    std::string objects;
    std::uint64_t count;
  } cases[] = {
      // A, then I and B, then J and A again: the guard stops there; A is opened.
      {"cycle of two", R"("A": {"kind": "reference", "children": ["I"]}, "I": {"kind": "instance", "of": "B"},
          "B": {"kind": "reference", "children": ["J"]}, "J": {"kind": "instance", "of": "A"})",
       6},
      // A holds itself twice: two instances and two uses of A, then the opening.
      {"self loop", R"("A": {"kind": "reference", "children": ["I", "I"]}, "I": {"kind": "instance", "of": "A"})", 6},
      // B is used twice below A and holds A: 1 + 4 + 4 before the guard stops, then opening two objects.
      {"shared cycle", R"("A": {"kind": "reference", "children": ["I", "I"], "opens": ["A", "C", null, "A"]},
          "I": {"kind": "instance", "of": "B"}, "B": {"kind": "reference", "children": ["J"]},
          "J": {"kind": "instance", "of": "A"}, "C": {"kind": "document"})",
       11},
      // A shared use is no cycle: B twice, C four times.
      {"diamond", R"("A": {"kind": "reference", "children": ["I", "I"]}, "I": {"kind": "instance", "of": "B"},
          "B": {"kind": "reference", "children": ["J", "J"]}, "J": {"kind": "instance", "of": "C"},
          "C": {"kind": "reference"})",
       13},
      // A root that may fail is counted with its opening.
      {"faulty root",
       R"("A": {"kind": "reference", "fail": ["QueryInterface:VEXIPLMNavReference"], "opens": ["A", "B"]},
          "B": {"kind": "reference"})",
       3},
      {"root with a chosen result",
       R"("A": {"kind": "reference", "results": {"GetTodoStatus": 1}, "opens": ["A", "B"]}, "B": {"kind": "reference"})",
       3},
      {"root answering a query with null",
       R"("A": {"kind": "reference", "null": ["QueryInterface:VEXIPLMNavReference"], "opens": ["A", "B"]},
          "B": {"kind": "reference"})",
       3},
      {"faulty rep reference", R"("A": {"kind": "rep_reference", "fail": ["GetAdpType"], "opens": ["A", "B", null, "A"]},
          "B": {"kind": "reference"})",
       4},
      {"occurrence without children", R"("A": {"kind": "occurrence", "opens": ["A", "B"]}, "B": {"kind": "reference"})",
       3},
      {"document root", R"("A": {"kind": "document"})", 2},
      // An occurrence chain that stands for F twice: 1, then I and F, then J and F again, then the opening.
      {"occurrence repeating a reference",
       R"("A": {"kind": "occurrence", "reference": "R", "children": ["B"]},
          "B": {"kind": "occurrence", "instance": "I", "reference": "F", "children": ["C"]},
          "C": {"kind": "occurrence", "instance": "J", "reference": "F", "children": ["D"]},
          "D": {"kind": "occurrence", "instance": "K", "reference": "G"},
          "R": {"kind": "reference"}, "F": {"kind": "reference"}, "G": {"kind": "reference"},
          "I": {"kind": "instance", "of": "F"}, "J": {"kind": "instance", "of": "F"}, "K": {"kind": "instance", "of": "G"})",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lucompat::CountComponents(*Load(head + c.objects + "}}"), hostsim::Entry::Editor), c.count);
  }
}

// The components and the work of each entry: the editor entry's roots in
// turn (a null one skipped, a repeated one counted again), every root counted
// with its opening once call-numbered faults may fail it; the identifier-list
// entry's ids once.
TEST(ExpansionCount, CostOfTheEntries) {
  const std::string objects = R"("objects": {"A": {"kind": "document"}, "B": {"kind": "reference", "children": ["I"]},
      "I": {"kind": "instance", "of": "C"}, "C": {"kind": "reference"}})";
  const std::string roots = R"("editor": {"roots": ["A", null, "A", "B"]}, )";
  struct Case {
    const char* name;
    std::string session;
    hostsim::Entry entry;
    std::uint64_t components, work;
  } cases[] = {
      {"no editor", objects, hostsim::Entry::Editor, 0, 0},
      {"roots", roots + objects, hostsim::Entry::Editor, 2 + 2 + 3, 2 + 4 + 7},
      {"roots that call faults may fail", R"("host": {"fail_calls": [{"call": 5}]}, )" + roots + objects,
       hostsim::Entry::Editor, 2 + 2 + 4, 2 + 4 + 8},
      {"ids", R"("ids": ["A", "NOPE", "A"], )" + roots + objects, hostsim::Entry::Ids, 3, 3},
      {"no ids", roots + objects, hostsim::Entry::Ids, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lucompat::CheckCost cost =
        lucompat::CountCost(*Load(R"({"format": "lucompat-session/1", )" + c.session + "}"), c.entry);
    EXPECT_EQ(cost.components, c.components);
    EXPECT_EQ(cost.work, c.work);
  }
}

TEST(ExpansionCount, ExponentialSharingSaturates) {
  lucompat::GenerateOptions o;
  o.fanout = 2;
  o.share = 1;
  o.depth = 40;
  // The root, then 2^d instances and 2^d uses of the one reference of each level.
  EXPECT_EQ(lucompat::CountComponents(*Load(lucompat::GenerateSession(o)), hostsim::Entry::Editor),
            (std::uint64_t{1} << 42) - 3);
  o.depth = 70;
  EXPECT_EQ(lucompat::CountComponents(*Load(lucompat::GenerateSession(o)), hostsim::Entry::Editor), UINT64_MAX);
}

}  // namespace
}  // namespace lucompat_tool_test
