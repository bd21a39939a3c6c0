// Editor entry with several edited roots and the trace channel off: the passes
// then walk only what each root adds, and must leave exactly what the traced
// passes, which walk the whole component list every time, leave.
#include <functional>

#include "../scope/scope_util.h"

namespace lucompat_test::scope {
namespace {

using hostsim::kNull;

struct Outcome {
  HRESULT result;
  std::string key;
  Names identificators;
  bool balanced;
};

Outcome CheckEditor(const std::function<void(hostsim::SessionBuilder&)>& fill, bool traced) {
  hostsim::SessionBuilder b;
  fill(b);
  b.Host().trace = traced;
  std::unique_ptr<hostsim::Session> session = b.Build();
  hostsim::CaptureSink sink;
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&sink);
  session->Install();
  Outcome out;
  {
    LuCompatibilityIntCmdEngine engine;
    VEXUnicodeString key("untouched");
    out.result = engine.CheckObjectsInEditor(key, 0);
    out.key = key.ConvertToChar();
    out.identificators = NamesOf(*session, lucompat_inspect::Identificators(engine));
  }
  out.balanced = session->Balanced();
  EXPECT_EQ(sink.lines().empty(), !traced);
  session->Uninstall();
  hostsim::SetTraceSink(previous);
  return out;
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
  Names identificators;
};

TEST(EditorRootsUntraced, PassesLeaveWhatTracedPassesLeave) {
  const Case cases[] = {
      {"three roots",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         Tree(b, "T");
         b.Editor({"R", "S", "T"});
       },
       {"R", "RI", "RA", "S", "SI", "SA", "T", "TI", "TA"}},
      {"a null root and a root given twice",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         b.Editor({"R", kNull, "S", "R"});
       },
       {"R", "RI", "RA", "S", "SI", "SA", "R", "RI", "RA"}},
      {"a component without identificator in a later root",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         Tree(b, "S");
         b.Object("SA").Fail("GetAdpID");
         b.Editor({"R", "S"});
       },
       {"R", "RI", "RA", "S", "SI"}},
      // The opening of X drops what R contributed; the passes after it must
      // not keep R's identificators.
      {"a root opened between two that expand",
       [](hostsim::SessionBuilder& b) {
         Tree(b, "R");
         b.Other("X").Opens({"X", "Y"});
         b.Other("Y").Type("PLMCoreReference");
         b.Object("X").Type("PLMCoreReference");
         Tree(b, "S");
         b.Editor({"R", "X", "S"});
       },
       {"X", "Y", "S", "SI", "SA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome traced = CheckEditor(c.fill, true);
    const Outcome untraced = CheckEditor(c.fill, false);
    EXPECT_EQ(traced.identificators, c.identificators);
    EXPECT_EQ(untraced.identificators, c.identificators);
    EXPECT_EQ(untraced.result, traced.result);
    EXPECT_EQ(untraced.key, traced.key);
    EXPECT_NE(traced.key, "untouched");
    EXPECT_TRUE(traced.balanced);
    EXPECT_TRUE(untraced.balanced);
  }
}

}  // namespace
}  // namespace lucompat_test::scope
