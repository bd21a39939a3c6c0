// The instruments of the property runs, on cases worked out by hand: the
// trace matcher, and the model on small sessions whose outcome is known.
#include <gtest/gtest.h>

#include "model.h"
#include "runner.h"
#include "session_spec.h"
#include "trace_texts.h"

namespace lucompat_property {
namespace {

using hostsim::Kind;
using hostsim::TraceLevel;

// Pins the matcher's limits from both sides. A %d takes digits with at most one minus sign and
// needs at least one digit, so -2147467259 (E_FAIL printed as a signed number) passes, while an
// empty pair of brackets and --1 fail. A %08X takes eight or sixteen upper-case digits here, and
// seven digits or lower-case ones fail. Text outside the conversions must agree to the last blank.
TEST(TraceTexts, MatchTheirFormatsAndNothingElse) {
  struct Case {
    const char* format;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"Ref[%d] has %d direct child(ren) \n", "Ref[1] has 12 direct child(ren) \n", true},
      {"Ref[%d] has %d direct child(ren) \n", "Ref[1] has 12 direct child(ren)\n", false},
      {"Ref[%d] has %d direct child(ren) \n", "Ref[] has 12 direct child(ren) \n", false},
      {"returns [%d] HR \n", "returns [-2147467259] HR \n", true},
      {"returns [%d] HR \n", "returns [--1] HR \n", false},
      {"<%08X> object", "<0000555C2A39DEC8> object", true},
      {"<%08X> object", "<00000000> object", true},
      {"<%08X> object", "<5C2A39D> object", false},
      {"<%08X> object", "<0000555c2a39dec8> object", false},
      {"No_Err", "No_Err ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFormat(c.format, c.text), c.matches) << c.format << " / " << c.text;

  // The level counts as much as the text: the same line is accepted as a Log and refused as a
  // Warning. The blank after the root number belongs to the format, so the line without it is
  // refused too.
  EXPECT_TRUE(IsEngineLine({TraceLevel::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 3 "}));
  EXPECT_FALSE(
      IsEngineLine({TraceLevel::Warning, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 3 "}));
  EXPECT_FALSE(IsEngineLine({TraceLevel::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 3"}));
}

// Starts from one recorded run and changes a single thing in each copy, so a failing expectation
// points at the field that the comparison treats wrongly.
TEST(SameOutcome, IgnoresWherePointersLieAndNothingElse) {
  RunRecord first;
  first.trace = {
      {TraceLevel::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - <0000555C2A39DEC8> object has been added"},
      {TraceLevel::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 1 "}};
  // Only the address differs from the first run. Two runs of one session may place an object
  // elsewhere, so this must compare as equal.
  RunRecord moved = first;
  moved.trace[0].text = "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - <00005612F00D0010> object has been added";
  EXPECT_TRUE(CheckSameOutcome(first, moved).empty());
  // A root number is printed as a plain number as well, but it is part of the outcome, so 1
  // against 2 must count as a difference.
  RunRecord other = first;
  other.trace[1].text = "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 2 ";
  EXPECT_FALSE(CheckSameOutcome(first, other).empty());
  RunRecord level = first;
  level.trace[1].level = TraceLevel::Warning;
  EXPECT_FALSE(CheckSameOutcome(first, level).empty());
}

// A run with the trace channel switched may trace differently, but must call
// the host and hold references the same way.
TEST(SameOutcome, WithTheTraceSwitchedComparesEverythingButTheTrace) {
  // The second run is a copy that differs only by one trace line. The third argument decides: with
  // false the two runs compare as equal, and without it the added line is a difference.
  RunRecord first;
  first.host_calls = {"GetEditedRootPLMComponents -> 0", "GetAdpID R -> 0"};
  first.fallible_calls = 2;
  RunRecord untraced = first;
  untraced.trace = {{TraceLevel::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number 1 "}};
  EXPECT_TRUE(CheckSameOutcome(first, untraced, false).empty());
  EXPECT_FALSE(CheckSameOutcome(first, untraced).empty());
  RunRecord fewer = untraced;
  fewer.host_calls.pop_back();
  // Calls are counted from 1 in the message. Removing the second of two calls leaves the first in
  // agreement, so the difference is reported at call 2, with "the end" standing for the side that
  // ran out.
  EXPECT_EQ(CheckSameOutcome(first, fewer, false),
            std::vector<std::string>{"a second run called the host differently from call 2 on: the end instead of "
                                     "\"GetAdpID R -> 0\""});
  // Taken from the run that still has both calls, so the reference left over is the only
  // difference that can be reported.
  RunRecord held = untraced;
  held.imbalances = {{"R.identificator", 1}};
  EXPECT_EQ(CheckSameOutcome(first, held, false),
            std::vector<std::string>{"a second run left other references or host value objects"});
}

// Fill in the object through the returned reference before the next Add, because another push_back
// may move the objects and leave the reference dangling.
ObjectSpec& Add(SessionSpec& spec, Kind kind, const std::string& id) {
  ObjectSpec object;
  object.kind = kind;
  object.id = id;
  spec.objects.push_back(std::move(object));
  return spec.objects.back();
}

// The smallest session with an editor: one root, one editor check and an environment given as an
// empty map rather than left unset. The caller must still add the object that the root names.
SessionSpec Editing(const std::string& root) {
  SessionSpec spec;
  spec.host.env = std::map<std::string, std::string>{};
  spec.editor_roots = std::vector<hostsim::Link>{root};
  spec.calls = {SessionSpec::Call::Editor};
  return spec;
}

// A reference R with an instance of A, a representation instance of Q (which
// carries two publications) and an instance of B: breadth-first, each child's
// entries in turn, the publications right after their representation.
TEST(Model, CollectsAReferenceTreeBreadthFirst) {
  SessionSpec spec = Editing("R");
  Add(spec, Kind::Reference, "R").children = {"I1", "P", "I2"};
  Add(spec, Kind::Instance, "I1").of = "A";
  Add(spec, Kind::RepInstance, "P").of = "Q";
  Add(spec, Kind::Instance, "I2").of = "B";
  Add(spec, Kind::Reference, "A").children = {"I3"};
  Add(spec, Kind::Instance, "I3").of = "C";
  Add(spec, Kind::Reference, "B");
  Add(spec, Kind::Reference, "C");
  Add(spec, Kind::RepReference, "Q").publications = {"U1", "U2"};
  Add(spec, Kind::Publication, "U1").type = "Loose";
  Add(spec, Kind::Publication, "U2").type = "Loose";
  const Prediction p = Predict(spec, ModelChoices{});
  ASSERT_EQ(p.calls.size(), 1u);
  // R comes first, then its three children in order: I1 with A, P with Q and its publications U1
  // and U2, I2 with B. Only after that whole level does the child of A follow, giving I3 and C.
  EXPECT_EQ(p.calls[0].identificators,
            (std::vector<std::string>{"R", "I1", "A", "P", "Q", "U1", "U2", "I2", "B", "I3", "C"}));
  EXPECT_EQ(p.calls[0].key, "No_Err");
  // U1 and U2 are collected but not selected, as their type Loose has no tie to a core type; the
  // other nine stay in the same order.
  EXPECT_EQ(p.selected, (std::vector<std::string>{"R", "I1", "A", "P", "Q", "I2", "B", "I3", "C"}));
}

// An occurrence tree gives, per child occurrence, its instance, its reference
// and that reference's publications; the root occurrence itself has no
// identificator.
TEST(Model, CollectsAnOccurrenceTree) {
  SessionSpec spec = Editing("R");
  Add(spec, Kind::Occurrence, "R").children = {"O1", "O2"};
  // O3 hangs below O1 but is listed after O2, because the walk finishes a level before going
  // deeper: I1, A, U, then I2, B, then I3, C.
  ObjectSpec& o1 = Add(spec, Kind::Occurrence, "O1");
  o1.instance = "I1";
  o1.reference = "A";
  o1.children = {"O3"};
  ObjectSpec& o2 = Add(spec, Kind::Occurrence, "O2");
  o2.instance = "I2";
  o2.reference = "B";
  ObjectSpec& o3 = Add(spec, Kind::Occurrence, "O3");
  o3.instance = "I3";
  o3.reference = "C";
  for (const char* id : {"I1", "I2", "I3"}) Add(spec, Kind::Instance, id);
  Add(spec, Kind::Reference, "A").publications = {"U"};
  Add(spec, Kind::Reference, "B");
  Add(spec, Kind::Reference, "C");
  Add(spec, Kind::Publication, "U").type = "Loose";
  const Prediction p = Predict(spec, ModelChoices{});
  EXPECT_EQ(p.calls[0].identificators, (std::vector<std::string>{"I1", "A", "U", "I2", "B", "I3", "C"}));
}

// A root that must be opened keeps the earlier roots' components; what its
// own expansion found before giving up (the cycle C, CI, C) is dropped.
TEST(Model, AnOpenedRootKeepsTheEarlierRoots) {
  SessionSpec spec = Editing("R");
  // Four roots show both sides of the rule: R stands before the root that must be opened, X and S
  // after it. C expands to C, CI and C again, and is then opened to the single component C, so CI
  // must be missing from the result.
  spec.editor_roots = std::vector<hostsim::Link>{"R", "C", "X", "S"};
  Add(spec, Kind::Reference, "R").status = VEXPLMLogStatusModified;
  ObjectSpec& c = Add(spec, Kind::Reference, "C");
  c.children = {"CI"};
  c.opens = std::vector<hostsim::Link>{"C"};
  Add(spec, Kind::Instance, "CI").of = "C";
  Add(spec, Kind::Other, "X").type = "PLMCoreReference";
  Add(spec, Kind::Reference, "S");
  const Prediction p = Predict(spec, ModelChoices{});
  EXPECT_EQ(p.calls[0].identificators, (std::vector<std::string>{"R", "C", "X", "S"}));
  // The modified status belongs to R, the first root. This key therefore also shows that R is
  // still judged after C was opened.
  EXPECT_EQ(p.calls[0].key, "ErrorMsg.NeedSave");
}

// One small session per key, each failing exactly the test that names it.
TEST(Model, NamesTheFirstTestThatFails) {
  // Each shape changes a session that would otherwise give No_Err. A key of nullopt, used for the
  // host without a save scope, means that no key is predicted at all, which differs from any key
  // text.
  struct Case {
    const char* name;
    void (*shape)(SessionSpec&);
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"clean", [](SessionSpec&) {}, "No_Err"},
      {"rep only",
       [](SessionSpec& s) {
         // The flag alone is not enough for this key: the root is moved to Q as well, so that the
         // editor holds a representation.
         s.rep_only = true;
         s.editor_roots = std::vector<hostsim::Link>{"Q"};
       },
       "ErrorMsg.OnlyRepInSession"},
      {"rep only, a drawing",
       [](SessionSpec& s) {
         // The same set-up as the case before, except for the extension of Q, which turns the
         // answer back to No_Err.
         s.rep_only = true;
         s.objects[1].extension = "VEXDrawing";
         s.editor_roots = std::vector<hostsim::Link>{"Q"};
       },
       "No_Err"},
      {"unsaved", [](SessionSpec& s) { s.objects[0].status = VEXPLMLogStatusDeleted; }, "ErrorMsg.NeedSave"},
      {"odd status", [](SessionSpec& s) { s.objects[0].status = 4; }, "No_Err"},
      {"no save scope", [](SessionSpec& s) { s.host.save_scope = false; }, std::nullopt},
      {"not best so far", [](SessionSpec& s) { s.objects[0].bsf = false; }, "ErrorMsg.NOTBSFObjFound"},
      {"any minor",
       [](SessionSpec& s) {
         // The same object that gave the best-so-far key in the case before now passes, because
         // the host accepts any minor.
         s.objects[0].bsf = false;
         s.host.process_any_minor = true;
       },
       "No_Err"},
      {"all in a workspace", [](SessionSpec& s) { s.objects[0].workspace = "WS1"; }, "ErrorMsg.DWSObjFound"},
      {"all in a workspace, supported",
       [](SessionSpec& s) {
         // Workspace membership is unchanged from the case before; support mode 1 is what makes it
         // acceptable.
         s.objects[0].workspace = "WS1";
         s.host.dws_support = 1;
       },
       "No_Err"},
      {"no core type",
       [](SessionSpec& s) {
         s.objects[0].type = "Loose";
         s.host.process_any_minor = true;
       },
       "ErrorMsg.E-RObjFound"},
  };
  for (const Case& c : cases) {
    // A fresh session for each case keeps the changes apart. The shapes address objects by
    // position, so R must be added first, as objects[0], and Q second, as objects[1].
    SessionSpec spec = Editing("R");
    Add(spec, Kind::Reference, "R");
    Add(spec, Kind::RepReference, "Q").extension = "VEXPart";
    c.shape(spec);
    const Prediction p = Predict(spec, ModelChoices{});
    EXPECT_EQ(p.calls[0].key, c.key) << c.name;
  }
}

}  // namespace
}  // namespace lucompat_property
