/*
 * Checks the builder that turns described objects, links, types and injected failures into a host
 * session, and what that session reports about itself. Objects are added first; links come either
 * with each object, to be resolved by Build(), or after AllObjectsAdded(), to be resolved at once
 * by id or by position. Refused input has to name its place and reason in a BuildError, while
 * calls made in the wrong order or with a bad position raise standard exceptions. Two sessions
 * count as the same when an engine run over each gives the same result, key, trace and host calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>

#include "host_fixture.h"
#include "hostsim/values.h"

namespace lucompat_test {
namespace {

using hostsim::kNull;
using hostsim::Op;
using hostsim::OpKey;

TEST(OpNameTest, NamesRoundTrip) {
  const char* names[] = {"GetAdpID",
                         "GetAdpType",
                         "QueryInterface:VEXIPLMComponent",
                         "QueryInterface:VEXIPLMNavRepReference",
                         "QueryInterface:PLMIPublication",
                         "ListChildren",
                         "GetReferenceInstanceOf",
                         "GetRepReferenceInstanceOf",
                         "GetRelatedInstance",
                         "GetRelatedReference",
                         "ListPublications",
                         "Next@1",
                         "Next@12",
                         "ComponentId",
                         "GetTodoStatus",
                         "CheckIsBestSoFar",
                         "GetAdpIdentificatorFromPLMID",
                         "GetPLMCompFromAdpIdentificator",
                         "GetPLMCompInNavTOS",
                         "AddElement",
                         "CompleteAndOpen",
                         "GetEditedRootPLMComponents",
                         "SetSelectedObjects",
                         "GetObjectManager",
                         "IsAttachedToWorkspace@1",
                         "IsAttachedToWorkspace@0",
                         "GetBSFMinors"};
  for (const char* name : names) {
    std::optional<OpKey> key = hostsim::ParseOpName(name);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(hostsim::OpName(*key), name);
  }
  // The number behind the @ becomes the second member of the key. Names without one carry 0 there,
  // as the keys built by hand further down do.
  EXPECT_EQ(hostsim::ParseOpName("Next@2"), (OpKey{Op::Next, 2}));
  EXPECT_EQ(hostsim::ParseOpName("IsAttachedToWorkspace@0"), (OpKey{Op::IsAttachedToWorkspace, 0}));
  for (const char* bad : {"", "Next", "Next@0", "Next@x", "Next@01", "IsAttachedToWorkspace", "IsAttachedToWorkspace@2",
                          "QueryInterface", "QueryInterface:VEXIUnknown", "getadpid", "GetAdpID "})
    EXPECT_FALSE(hostsim::ParseOpName(bad)) << bad;
}

// The path walks from the section to the object, the field and the index from 0 within the list;
// the message says what is wrong there. Both are compared as whole text, so a reworded message has
// to be changed here too.
TEST(BuilderErrorTest, NamesThePlaceOfTheProblem) {
  struct Case {
    std::function<void(hostsim::SessionBuilder&)> fill;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& b) {
         // A null link is accepted without a lookup but keeps its place in the count: A is 0, the
         // null is 1, and the unknown X is reported at 2.
         b.Reference("R").Children({"A", kNull, "X"});
         b.Instance("A");
       },
       "/objects/R/children/2", "unknown object \"X\""},
      {[](auto& b) { b.Instance("I").Of("Z"); }, "/objects/I/of", "unknown object \"Z\""},
      {[](auto& b) { b.Occurrence("O").Reference("Z"); }, "/objects/O/reference", "unknown object \"Z\""},
      {[](auto& b) { b.Reference("R").Publications({"U"}); }, "/objects/R/publications/0", "unknown object \"U\""},
      {[](auto& b) {
         b.Reference("R").Opens({kNull, "U"});
       },
       "/objects/R/opens/1", "unknown object \"U\""},
      {[](auto& b) {
         b.Reference("a/b");
         b.Editor({"a/b", "Q"});
       },
       "/editor/roots/1", "unknown object \"Q\""},
      {[](auto& b) {
         b.Reference("R");
         b.Instance("R");
       },
       "/objects/R", "duplicate object id \"R\""},
      {[](auto& b) {
         // A leads to B, B to C and C back to A. The cycle is reported at A, although the link
         // that closes it is the one given for C.
         b.Type("A", "B");
         b.Type("B", "C");
         b.Type("C", "A");
       },
       "/types/A", "cycle in the type hierarchy at \"A\""},
      {[](auto& b) { b.Reference("R").Fail("GetAdpID").Fail("Frobnicate"); }, "/objects/R/fail/1",
       "unknown operation \"Frobnicate\""},
      {[](auto& b) { b.Reference("R").Result("Next@0", 1); }, "/objects/R/results/Next@0",
       "unknown operation \"Next@0\""},
      {[](auto& b) { b.Reference("R").AnswerNull("QueryInterface:VEXIPLMComponent").AnswerNull("GetAdpID"); },
       "/objects/R/null/1", "\"GetAdpID\" is not a query: only QueryInterface:<interface> can answer null"},
      {[](auto& b) { b.Reference("R").AnswerNull("QueryInterface:VEXIPLMThing"); }, "/objects/R/null/0",
       "unknown operation \"QueryInterface:VEXIPLMThing\""},
      {[](auto& b) { b.Reference("R").Fail("GetBSFMinors"); }, "/objects/R/fail/0",
       "\"GetBSFMinors\" is a host-wide operation, not one of object \"R\""},
      {[](auto& b) { b.Fail("GetAdpID"); }, "/host/fail/0",
       "\"GetAdpID\" is an operation of objects, not a host-wide one"},
      {[](auto& b) { b.Result("IsAttachedToWorkspace@3", 1); }, "/host/results/IsAttachedToWorkspace@3",
       "unknown operation \"IsAttachedToWorkspace@3\""},
      // A link field the object's kind has not (the session file refuses the same).
      {[](auto& b) { b.Instance("I").Children({}); }, "/objects/I/children",
       "key \"children\" does not apply to an object of kind \"instance\""},
      {[](auto& b) { b.Reference("R").Of("R"); }, "/objects/R/of",
       "key \"of\" does not apply to an object of kind \"reference\""},
      {[](auto& b) { b.Instance("I").Instance("I"); }, "/objects/I/instance",
       "key \"instance\" does not apply to an object of kind \"instance\""},
      {[](auto& b) { b.RepReference("Q").Reference("Q"); }, "/objects/Q/reference",
       "key \"reference\" does not apply to an object of kind \"rep_reference\""},
      {[](auto& b) { b.Document("D").Publications({}); }, "/objects/D/publications",
       "key \"publications\" does not apply to an object of kind \"document\""},
  };
  for (const Case& c : cases) {
    hostsim::SessionBuilder b;
    // Filling is inside the try as well as Build(), because some problems are refused by the call
    // that brings them, a duplicate id for one, while links given with an object can wait for
    // Build().
    try {
      c.fill(b);
      b.Build();
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const hostsim::BuildError& e) {
      EXPECT_EQ(e.path, c.path);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A refused duplicate leaves the builder as it was: the objects added after
// it, through the index growing, keep their own links.
TEST(BuilderTest, BuildingGoesOnAfterARefusedDuplicate) {
  hostsim::SessionBuilder b;
  b.Reference("R");
  EXPECT_THROW(b.Instance("R"), hostsim::BuildError);
  std::vector<hostsim::Link> children;
  // A hundred further ids make the index grow after the refusal. If the refused "R" had left an
  // entry or moved a position, R's children or the instances' links would end up on the wrong
  // object.
  for (int i = 0; i < 100; ++i) {
    const std::string id = "I" + std::to_string(i);
    b.Instance(id).Of("R");
    children.emplace_back(id);
  }
  b.Object("R").Children(children);
  EXPECT_THROW(b.Instance("I7"), hostsim::BuildError);
  auto session = b.Build();
  // R and I0 to I99. Neither of the two refused duplicates is counted.
  ASSERT_EQ(session->object_count(), 101u);
  EXPECT_NE(session->Find("R"), nullptr);
  for (const hostsim::Link& child : children) EXPECT_NE(session->Find(*child), nullptr) << *child;
  EXPECT_EQ(session->Find("I100"), nullptr);
}

// R has the child I, which is an instance of R again. Unlike a cycle of types this has to build,
// since only ids are resolved and the structure is not walked. A type declared without a parent is
// accepted too.
TEST(BuilderTest, CyclesInTheProductStructureAreAllowed) {
  hostsim::SessionBuilder b;
  b.Reference("R").Children({"I"});
  b.Instance("I").Of("R");
  b.Type("Leaf", std::nullopt);
  auto session = b.Build();
  EXPECT_EQ(session->object_count(), 2u);
  EXPECT_TRUE(session->Balanced());
}

// Links given after every object was added are resolved at once, with the
// place and the words Build() gives for the same link.
TEST(BuilderErrorTest, LinksGivenAfterEveryObjectAreRefusedAtOnce) {
  struct Case {
    std::function<void(hostsim::ObjectBuilder)> link;
    std::string path;
    std::string message;
  };
  // Build() is not called for these cases, so the error has to come from the link call itself. In
  // the last one Z is unknown as well, but the kind is tested before the id is looked up, so the
  // message speaks of the field.
  const Case cases[] = {
      {[](auto o) {
         o.Children({"A", kNull, "X"});
       },
       "/objects/R/children/2", "unknown object \"X\""},
      {[](auto o) { o.Publications({"U"}); }, "/objects/R/publications/0", "unknown object \"U\""},
      {[](auto o) {
         o.Opens({kNull, "U"});
       },
       "/objects/R/opens/1", "unknown object \"U\""},
      {[](auto o) { o.Of("Z"); }, "/objects/R/of", "key \"of\" does not apply to an object of kind \"reference\""},
  };
  for (const Case& c : cases) {
    hostsim::SessionBuilder b;
    b.Reference("R");
    b.Instance("A");
    b.AllObjectsAdded();
    try {
      c.link(b.At(0));
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const hostsim::BuildError& e) {
      EXPECT_EQ(e.path, c.path);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  hostsim::SessionBuilder b;
  b.Instance("I");
  b.Occurrence("O");
  b.AllObjectsAdded();
  // Positions run from 0 in the order of adding, so with two objects 2 is the first one outside.
  // Once AllObjectsAdded() has been called, a further object is refused, because links already
  // resolved rely on the set being complete.
  EXPECT_THROW(b.At(2), std::out_of_range);
  EXPECT_THROW(b.Reference("R"), std::logic_error);
  // Fields that hold a single link give a path without index, unlike the list fields above.
  for (auto [link, path] : {std::pair<std::function<void()>, const char*>{[&] { b.At(0).Of("Z"); }, "/objects/I/of"},
                            {[&] { b.At(1).Instance("Z"); }, "/objects/O/instance"},
                            {[&] { b.At(1).Reference("Z"); }, "/objects/O/reference"}}) {
    try {
      link();
      ADD_FAILURE() << "no error for " << path;
    } catch (const hostsim::BuildError& e) {
      EXPECT_EQ(e.path, path);
      EXPECT_EQ(std::string(e.what()), "unknown object \"Z\"");
    }
  }
}

// What an engine check of a session shows: the result, the key, the trace,
// the stand-in's call log and whether every reference came back.
struct CheckSeen {
  HRESULT result;
  std::string key;
  Lines trace;
  std::vector<std::string> calls;
  bool balanced;
};

// Runs one engine check over the session and collects what can be seen of it. The session is
// installed for the duration and the previous trace sink is put back at the end, so that checks
// can follow one another in a test.
CheckSeen CheckOnce(hostsim::Session& session, bool editor) {
  hostsim::CaptureSink sink;
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session.Install();
  session.RecordCalls(true);
  CheckSeen seen{};
  {
    // The engine lives in a block of its own: it keeps its identificators until it is destroyed,
    // and Balanced() below would count those as outstanding references.
    LuCompatibilityIntCmdEngine engine;
    VEXUnicodeString key("");
    if (editor) {
      seen.result = engine.CheckObjectsInEditor(key, 0);
    } else {
      VEXListValVEXPLMID ids;
      session.AppendIds(ids);
      seen.result = engine.CheckObjectsInUX(ids, key, 0);
    }
    seen.key = hostsim::Text(key);
  }
  for (const hostsim::Session::Call& call : session.calls()) seen.calls.push_back(hostsim::Session::CallText(call));
  seen.balanced = session.Balanced();
  session.Uninstall();
  hostsim::SetTraceSink(previous);
  // The trace names objects by address, which differs from session to session.
  static const std::regex kAddress("<[0-9A-F]{8,16}>");
  // Addresses of eight to sixteen hex digits in angle brackets become one fixed word, a null
  // printed as <00000000> included. Type names in brackets such as <PLMDMTDocument> contain other
  // letters and stay as they are.
  for (const hostsim::TraceLine& line : sink.lines())
    seen.trace.push_back({line.level, std::regex_replace(line.text, kAddress, "<address>")});
  return seen;
}

// Links given after every object was added (as the session loader gives
// them) make the session that links given with each object make: the same
// checks, line for line and call for call, through every kind of link.
TEST(BuilderTest, LinksGivenAfterEveryObjectMakeTheSameSession) {
  struct Spec {
    hostsim::Kind kind;
    std::string id;
    std::vector<hostsim::Link> children = {};
    std::optional<std::string> of = {}, instance = {}, reference = {};
    // Optional lists, because a list given empty differs from one not given: Q is built with an
    // empty publication list, B with none, and HasPublicationsAt() exists to tell such objects
    // apart.
    std::optional<std::vector<hostsim::Link>> publications = {}, opens = {};
  };
  using K = hostsim::Kind;
  // Rows name objects of later rows, R for instance I1 and P1, so links given with each object
  // have to wait until all ids are known. Together the rows use every link field, null links in
  // lists and an object that opens itself. Their order gives the positions.
  const std::vector<Spec> specs = {
      {K::Reference,
       "R",
       {"I1", kNull, "P1", "I2"},
       {},
       {},
       {},
       std::vector<hostsim::Link>{"U1", kNull},
       std::vector<hostsim::Link>{"R", "D"}},
      {K::Instance, "I1", {}, "A"},
      {K::Instance, "I2", {}, "A"},
      {K::Reference, "A", {"I3"}},
      {K::Instance, "I3", {}, "B"},
      {K::Reference, "B"},
      {K::RepInstance, "P1", {}, "Q"},
      {K::RepReference, "Q", {}, {}, {}, {}, std::vector<hostsim::Link>{}},
      {K::Publication, "U1"},
      {K::Occurrence, "O", {"O2", kNull}, {}, "I1", "A"},
      {K::Occurrence, "O2", {}, {}, "I3", "B"},
      {K::Document, "D"},
  };
  auto links = [](hostsim::ObjectBuilder o, const Spec& spec) {
    // An empty list is not passed on, because even Children({}) is refused for a kind that has no
    // children, such as an instance.
    if (!spec.children.empty()) o.Children(spec.children);
    if (spec.of) o.Of(*spec.of);
    if (spec.instance) o.Instance(*spec.instance);
    if (spec.reference) o.Reference(*spec.reference);
    if (spec.publications) o.Publications(*spec.publications);
    if (spec.opens) o.Opens(*spec.opens);
  };
  // By position: as the session reader gives them, the positions found
  // through the builder's index.
  auto positions = [](hostsim::SessionBuilder& b, hostsim::ObjectBuilder o, const Spec& spec) {
    // Translates ids to the form LinksAt() and OpensAt() take: the position of the object, or -1
    // for a null link. R's children I1, null, P1, I2 become 1, -1, 6, 2.
    auto at = [&b](const std::vector<hostsim::Link>& list) {
      std::vector<std::int64_t> out;
      for (const hostsim::Link& link : list) out.push_back(link ? b.PositionOf(*link) : -1);
      return out;
    };
    auto one = [&b](const std::string& id) { return std::vector<std::int64_t>{b.PositionOf(id)}; };
    if (!spec.children.empty()) o.LinksAt(hostsim::LinkField::Children, at(spec.children));
    if (spec.of) o.LinksAt(hostsim::LinkField::Of, one(*spec.of));
    if (spec.instance) o.LinksAt(hostsim::LinkField::Instance, one(*spec.instance));
    if (spec.reference) o.LinksAt(hostsim::LinkField::Reference, one(*spec.reference));
    if (spec.publications) o.LinksAt(hostsim::LinkField::Publications, at(*spec.publications));
    if (spec.opens) o.OpensAt(at(*spec.opens));
  };
  enum class Given { WithEach, AfterAll, ByPosition };
  auto build = [&](Given given) {
    hostsim::SessionBuilder b;
    b.Type("Part", "PLMCoreReference");
    for (const Spec& spec : specs) {
      hostsim::ObjectBuilder o = b.Add(spec.kind, spec.id);
      if (spec.id == "B") o.Type("Part").Status(VEXPLMLogStatusModified);
      if (given == Given::WithEach) links(o, spec);
    }
    if (given != Given::WithEach) {
      // Has to come before the links: until then At() and LinksAt() have no complete set of
      // objects to refer to, and LinksAt() throws. Afterwards At(i) is the object of specs[i],
      // since both follow the order of adding.
      b.AllObjectsAdded();
      for (std::size_t i = 0; i < specs.size(); ++i)
        if (given == Given::AfterAll)
          links(b.At(i), specs[i]);
        else
          positions(b, b.At(i), specs[i]);
    }
    b.Editor({"R", "O"}).Ids({"R", "D", "O"});
    b.Host().trace = true;
    return b.Build();
  };
  for (bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "editor" : "ids");
    std::unique_ptr<hostsim::Session> with_each = build(Given::WithEach);
    const CheckSeen other = CheckOnce(*with_each, editor);
    for (Given given : {Given::AfterAll, Given::ByPosition}) {
      SCOPED_TRACE(given == Given::AfterAll ? "after all, by id" : "after all, by position");
      std::unique_ptr<hostsim::Session> at_once = build(given);
      const CheckSeen seen = CheckOnce(*at_once, editor);
      EXPECT_EQ(seen.result, other.result);
      EXPECT_EQ(seen.key, other.key);
      EXPECT_EQ(seen.trace, other.trace);
      EXPECT_EQ(seen.calls, other.calls);
      EXPECT_TRUE(seen.balanced);
      // Equal but empty runs would satisfy the comparisons above. A minimum of calls and a trace
      // with content make sure that the check really went through the structure.
      EXPECT_GE(seen.calls.size(), 20u);
      EXPECT_FALSE(seen.trace.empty());
    }
    EXPECT_TRUE(other.balanced);
  }
}

// Links by position are given once every object is in, to fields the kind
// has, and name objects that were added; an id taken is given back.
TEST(BuilderErrorTest, LinksByPositionAndIdsTaken) {
  hostsim::SessionBuilder b;
  std::string id = "R";
  // TryAdd() reports a taken id by an empty result where the other adding calls throw. The id is
  // set anew before each call because a successful one may take the string's content; after a
  // refusal it has to be intact, as the checks below show.
  ASSERT_TRUE(b.TryAdd(hostsim::Kind::Reference, id).has_value());
  id = "I";
  ASSERT_TRUE(b.TryAdd(hostsim::Kind::Instance, id).has_value());
  id = "R";
  EXPECT_FALSE(b.TryAdd(hostsim::Kind::Document, id).has_value());
  EXPECT_EQ(id, "R");
  EXPECT_EQ(b.object_count(), 2u);
  EXPECT_EQ(b.PositionOf("I"), 1);
  EXPECT_EQ(b.PositionOf("X"), -1);
  const std::vector<std::int64_t> first{0};
  EXPECT_THROW(b.At(1).LinksAt(hostsim::LinkField::Of, first), std::logic_error);
  b.AllObjectsAdded();
  try {
    b.At(0).LinksAt(hostsim::LinkField::Of, first);
    ADD_FAILURE() << "no error for of on a reference";
  } catch (const hostsim::BuildError& e) {
    EXPECT_EQ(e.path, "/objects/R/of");
    EXPECT_EQ(std::string(e.what()), "key \"of\" does not apply to an object of kind \"reference\"");
  }
  // The valid positions are 0 and 1. For a list field -1 means a null link, but Of takes exactly
  // one real object, so -1 and a list of two are both invalid arguments.
  EXPECT_THROW(b.At(0).LinksAt(hostsim::LinkField::Children, std::vector<std::int64_t>{1, 2}), std::out_of_range);
  EXPECT_THROW(b.At(1).LinksAt(hostsim::LinkField::Of, std::vector<std::int64_t>{-1}), std::invalid_argument);
  EXPECT_THROW(b.At(1).LinksAt(hostsim::LinkField::Of, std::vector<std::int64_t>{0, 0}), std::invalid_argument);
  // The same fields are now filled properly. The counts read back after Build() show that the
  // refused calls left nothing behind: Children has two links, not four.
  b.At(1).LinksAt(hostsim::LinkField::Of, first);
  b.At(0).LinksAt(hostsim::LinkField::Children, std::vector<std::int64_t>{1, -1});
  b.Editor({"R"});
  std::unique_ptr<hostsim::Session> session = b.Build();
  EXPECT_EQ(session->LinkAt(1, hostsim::LinkField::Of), 0);
  ASSERT_EQ(session->LinkCountAt(0, hostsim::LinkField::Children), 2u);
  EXPECT_EQ(session->LinkAt(0, hostsim::LinkField::Children, 0), 1);
  EXPECT_EQ(session->LinkAt(0, hostsim::LinkField::Children, 1), -1);
}

// What a session says of its objects by position is what it was built
// with: kinds, types, statuses, workspaces, every link field, injections,
// declared types and the editor's roots.
TEST(BuilderTest, ObjectsReadByPositionAreWhatWasBuilt) {
  hostsim::SessionBuilder b;
  b.Type("Part", "PLMCoreReference").Type("Bolt", "Part");
  b.Reference("R")
      .Type("Bolt")
      .Children({"I", kNull})
      .Publications({"U", kNull})
      .Opens({"R", kNull, "D"})
      .Status(VEXPLMLogStatusModified)
      .Workspace("WS")
      .Fail("GetAdpType")
      .Result("GetTodoStatus", 1)
      .AnswerNull("QueryInterface:VEXIPLMNavReference");
  b.Instance("I").Of("A").StatusUnwritten().Bsf(false);
  b.Reference("A").NoIdentificator().Extension("ext");
  b.Occurrence("O").Instance("I").Reference("A");
  b.Publication("U");
  b.Document("D");
  b.Editor({"O", kNull}).Fail("GetEditedRootPLMComponents");
  b.FailCall(3, false).FailCall(9, true);
  auto s = b.Build();
  using K = hostsim::Kind;
  using F = hostsim::LinkField;
  ASSERT_EQ(s->object_count(), 6u);
  EXPECT_EQ(s->KindAt(0), K::Reference);
  EXPECT_EQ(s->KindAt(3), K::Occurrence);
  EXPECT_EQ(*s->TypeNameAt(0), "Bolt");
  EXPECT_EQ(*s->TypeNameAt(1), "PLMCoreInstance");
  EXPECT_EQ(s->TypeNameAt(2), nullptr);
  // Three states are kept apart: a status that was set, one left unwritten, which reads as
  // nullopt, and the default 0 of an object for which nothing was said.
  EXPECT_EQ(s->StatusAt(0), std::optional<int>(VEXPLMLogStatusModified));
  EXPECT_EQ(s->StatusAt(1), std::nullopt);
  EXPECT_EQ(s->StatusAt(2), std::optional<int>(0));
  EXPECT_TRUE(s->BsfAt(0));
  EXPECT_FALSE(s->BsfAt(1));
  ASSERT_NE(s->WorkspaceAt(0), nullptr);
  EXPECT_EQ(*s->WorkspaceAt(0), "WS");
  EXPECT_EQ(s->WorkspaceAt(1), nullptr);
  EXPECT_EQ(s->ExtensionAt(2), "ext");
  EXPECT_EQ(s->ExtensionAt(0), "");
  // Positions follow the order of adding: R 0, I 1, A 2, O 3, U 4, D 5. A null link reads as -1,
  // and a field that was not given or that the kind does not have counts zero links instead of
  // failing.
  const struct {
    std::size_t at;
    F field;
    std::vector<std::int64_t> links;
  } kLinks[] = {
      {0, F::Children, {1, -1}}, {0, F::Publications, {4, -1}}, {1, F::Of, {2}},      {3, F::Instance, {1}},
      {3, F::Reference, {2}},    {2, F::Children, {}},          {1, F::Children, {}}, {2, F::Publications, {}},
  };
  for (const auto& c : kLinks) {
    SCOPED_TRACE(std::to_string(c.at) + " " + hostsim::LinkFieldName(c.field));
    ASSERT_EQ(s->LinkCountAt(c.at, c.field), c.links.size());
    for (std::size_t k = 0; k < c.links.size(); ++k) EXPECT_EQ(s->LinkAt(c.at, c.field, k), c.links[k]);
  }
  EXPECT_TRUE(s->HasPublicationsAt(0));
  EXPECT_FALSE(s->HasPublicationsAt(2));
  ASSERT_TRUE(s->HasOpensAt(0));
  EXPECT_FALSE(s->HasOpensAt(1));
  ASSERT_EQ(s->OpensCountAt(0), 3u);
  EXPECT_EQ(s->OpensAt(0, 0), 0);
  EXPECT_EQ(s->OpensAt(0, 1), -1);
  EXPECT_EQ(s->OpensAt(0, 2), 5);
  const OpKey type{Op::GetAdpType, 0}, status{Op::GetTodoStatus, 0};
  const OpKey nav_reference = hostsim::ParseOpName("QueryInterface:VEXIPLMNavReference").value();
  // Fail() is stored as the result E_FAIL, Result() as the value given. Host-wide operations are
  // kept apart from those of objects, so GetAdpType, injected for R, is not found by
  // HostInjected() further down.
  ASSERT_NE(s->InjectedAt(0, type), nullptr);
  EXPECT_EQ(*s->InjectedAt(0, type), E_FAIL);
  ASSERT_NE(s->InjectedAt(0, status), nullptr);
  EXPECT_EQ(*s->InjectedAt(0, status), 1);
  EXPECT_EQ(s->InjectedAt(1, type), nullptr);
  EXPECT_TRUE(s->AnswersNullAt(0, nav_reference));
  EXPECT_FALSE(s->AnswersNullAt(1, nav_reference));
  EXPECT_FALSE(s->AnswersNullAt(0, type));
  EXPECT_TRUE(s->has_null_answers());
  ASSERT_NE(s->HostInjected(OpKey{Op::GetEditedRootPLMComponents, 0}), nullptr);
  EXPECT_EQ(s->HostInjected(type), nullptr);
  EXPECT_EQ(s->call_fault_count(), 2u);
  // Declared types come in the order they were given. The parent PLMCoreReference is named by Part
  // without being declared, and is not listed.
  const std::vector<hostsim::Session::DeclaredType> declared = s->DeclaredTypes();
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[0].name, "Part");
  EXPECT_EQ(*declared[0].parent, "PLMCoreReference");
  EXPECT_EQ(declared[1].name, "Bolt");
  EXPECT_EQ(*declared[1].parent, "Part");
  // Bolt reaches PLMCoreReference by way of Part, and a type is a kind of itself. The relation
  // does not hold downwards, and an unknown name gives false rather than an error.
  EXPECT_TRUE(s->IsKindOf("Bolt", "PLMCoreReference"));
  EXPECT_TRUE(s->IsKindOf("Bolt", "Bolt"));
  EXPECT_FALSE(s->IsKindOf("Part", "Bolt"));
  EXPECT_FALSE(s->IsKindOf("Nothing", "Part"));
  EXPECT_TRUE(s->has_editor());
  ASSERT_EQ(s->EditorRootCount(), 2u);
  EXPECT_EQ(s->EditorRootAt(0), 3);
  EXPECT_EQ(s->EditorRootAt(1), -1);
  EXPECT_TRUE(s->HasInjectionsAt(0));
  EXPECT_FALSE(s->HasInjectionsAt(1));
  hostsim::SessionBuilder none;
  none.Reference("R");
  const auto plain = none.Build();
  EXPECT_FALSE(plain->has_editor());
  EXPECT_FALSE(plain->has_null_answers());
  // Each kind of injection alone, and a result set and cleared after the build.
  hostsim::SessionBuilder one;
  one.Document("F").Fail("GetAdpType");
  one.Document("C").Result("GetTodoStatus", 1);
  one.Document("N").AnswerNull("QueryInterface:VEXIPLMComponent");
  one.Document("X");
  one.Document("Y");
  auto injected = one.Build();
  // Results can also change on a finished session. F, C, N and Y each keep one injection; X, at
  // position 3, had its only one cleared again and must read as an object without any.
  injected->SetResult("Y", OpKey{Op::GetAdpType, 0}, E_FAIL);
  injected->SetResult("X", OpKey{Op::GetAdpType, 0}, E_FAIL);
  injected->ClearResult("X", OpKey{Op::GetAdpType, 0});
  for (std::size_t at = 0; at < 5; ++at) {
    SCOPED_TRACE(injected->IdAt(at));
    EXPECT_EQ(injected->HasInjectionsAt(at), at != 3);
  }
  EXPECT_TRUE(injected->has_null_answers());
}

}  // namespace
}  // namespace lucompat_test
