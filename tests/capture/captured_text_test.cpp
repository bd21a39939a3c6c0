// Captured files, whole, for a few sessions that show what a capture
// records: objects named by kind in the order the walk meets them, a shared
// sub-assembly kept shared, a cycle kept, an opened root with what it loads,
// publications, the representation-only switch and the host-wide answers,
// made-up types for those the contract cannot name, and identifiers that
// name no object. Each also replays with the outcome of its session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <string>

#include "LuCompatibilityCapture.h"
#include "round_trip.h"
#include "session_file.h"

namespace lucompat_capture_test {
namespace {

// The host block of a session with every host-wide answer at its default.
constexpr const char* kDefaultHost = R"(  "host": {
    "trace": true,
    "frame": true,
    "workshop": "UNIWorkshop",
    "save_scope": true,
    "process_any_minor": false,
    "dws_support": 0,
    "env": {}
  },)";

// One session and the exact file its capture must give. The two are compared as text, so layout
// and field order in captured count as much as the values.
struct Row {
  const char* name;
  const char* session;
  const char* captured;  // "$HOST" stands for kDefaultHost
};

// Numbers run per kind in the order the objects are met: in the first row Bike is Ref1, its two
// instances are Inst1 and Inst2, and both point at the single Ref2 that was Wheel. The cycle
// closes because Inst2 names Ref1 again. Some values do not come back as written: workspace WS1 is
// captured as DWS, the CATDrawing extension is left out, and the type Widget, which types does not
// declare, becomes Type2, mapped to null. In the last row NOPE turns into Missing1, and Bike,
// listed twice, gives Ref1 at both ends of ids.
const Row kRows[] = {
    {"shared sub-assembly",
     R"({
  "format": "lucompat-session/1",
  "objects": {
    "Bike":   { "kind": "reference", "children": ["WheelF", "WheelR"] },
    "WheelF": { "kind": "instance", "of": "Wheel" },
    "WheelR": { "kind": "instance", "of": "Wheel" },
    "Wheel":  { "kind": "reference", "children": ["Spoke1"], "bsf": false },
    "Spoke1": { "kind": "instance", "of": "Spoke" },
    "Spoke":  { "kind": "reference", "status": "created" }
  },
  "editor": { "roots": ["Bike"] }
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "editor", "objects": 6, "handoff": true },
  "entry": "editor",
  "rep_only": false,
$HOST
  "objects": {
    "Ref1": { "kind": "reference", "children": ["Inst1", "Inst2"] },
    "Inst1": { "kind": "instance", "of": "Ref2" },
    "Inst2": { "kind": "instance", "of": "Ref2" },
    "Ref2": { "kind": "reference", "bsf": false, "children": ["Inst3"] },
    "Inst3": { "kind": "instance", "of": "Ref3" },
    "Ref3": { "kind": "reference", "status": "created" }
  },
  "editor": { "roots": ["Ref1"] }
})"},
    {"cycle",
     R"({
  "format": "lucompat-session/1",
  "objects": {
    "Bike":   { "kind": "reference", "children": ["Frame1"] },
    "Frame1": { "kind": "instance", "of": "Frame" },
    "Frame":  { "kind": "reference", "status": "modified", "children": ["Bike1"] },
    "Bike1":  { "kind": "instance", "of": "Bike" }
  },
  "editor": { "roots": ["Bike"] }
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "editor", "objects": 4, "handoff": true },
  "entry": "editor",
  "rep_only": false,
$HOST
  "objects": {
    "Ref1": { "kind": "reference", "children": ["Inst1"] },
    "Inst1": { "kind": "instance", "of": "Ref2" },
    "Ref2": { "kind": "reference", "status": "modified", "children": ["Inst2"] },
    "Inst2": { "kind": "instance", "of": "Ref1" }
  },
  "editor": { "roots": ["Ref1"] }
})"},
    {"opening",
     R"({
  "format": "lucompat-session/1",
  "host": { "workshop": "PartDesign" },
  "objects": {
    "Root": { "kind": "occurrence", "type": "PLMCoreReference", "opens": ["Root", "Part"] },
    "Part": { "kind": "reference", "workspace": "WS1" }
  },
  "editor": { "roots": ["Root", null] }
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "editor", "objects": 2, "handoff": true },
  "entry": "editor",
  "rep_only": false,
  "host": {
    "trace": true,
    "frame": true,
    "workshop": "PartDesign",
    "save_scope": true,
    "process_any_minor": false,
    "dws_support": 0,
    "env": {}
  },
  "objects": {
    "Occ1": { "kind": "occurrence", "type": "PLMCoreReference", "opens": ["Occ1", "Ref1"] },
    "Ref1": { "kind": "reference", "workspace": "DWS" }
  },
  "editor": { "roots": ["Occ1", null] }
})"},
    {"publications",
     R"({
  "format": "lucompat-session/1",
  "objects": {
    "Frame":   { "kind": "reference", "children": ["ShapeI"], "publications": ["Axis", "Face"] },
    "ShapeI":  { "kind": "rep_instance", "of": "Shape" },
    "Shape":   { "kind": "rep_reference", "extension": "VEXPart", "publications": ["Axis"] },
    "Axis":    { "kind": "publication" },
    "Face":    { "kind": "publication", "fail": ["QueryInterface:VEXIPLMComponent"] }
  },
  "editor": { "roots": ["Frame"] }
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "editor", "objects": 5, "handoff": true },
  "entry": "editor",
  "rep_only": false,
$HOST
  "objects": {
    "Ref1": { "kind": "reference", "children": ["RepInst1"], "publications": ["Pub1", "Pub2"] },
    "RepInst1": { "kind": "rep_instance", "of": "RepRef1" },
    "Pub1": { "kind": "publication" },
    "Pub2": { "kind": "publication", "fail": ["QueryInterface:VEXIPLMComponent"] },
    "RepRef1": { "kind": "rep_reference", "extension": "VEXPart", "publications": ["Pub1"] }
  },
  "editor": { "roots": ["Ref1"] }
})"},
    {"representation-only",
     R"({
  "format": "lucompat-session/1",
  "rep_only": true,
  "host": { "env": { "XKR_ODT_OUT": "1" }, "process_any_minor": true },
  "objects": {
    "Shape":  { "kind": "rep_reference", "extension": "VEXPart", "status": "modified" },
    "Sketch": { "kind": "rep_reference", "extension": "CATDrawing" }
  },
  "editor": { "roots": ["Shape", "Sketch"] }
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "editor", "objects": 2, "handoff": true },
  "entry": "editor",
  "rep_only": true,
  "host": {
    "trace": true,
    "frame": true,
    "workshop": "UNIWorkshop",
    "save_scope": true,
    "process_any_minor": true,
    "dws_support": 0,
    "env": { "XKR_ODT_OUT": "1" }
  },
  "objects": {
    "RepRef1": { "kind": "rep_reference", "status": "modified", "extension": "VEXPart" },
    "RepRef2": { "kind": "rep_reference" }
  },
  "editor": { "roots": ["RepRef1", "RepRef2"] }
})"},
    {"undeclared type",
     R"({
  "format": "lucompat-session/1",
  "entry": "ids",
  "types": { "MyProduct": "PLMCoreReference", "MyDrawing": "PLMDMTDocument" },
  "objects": {
    "Bike":  { "kind": "reference", "type": "MyProduct" },
    "Gizmo": { "kind": "reference", "type": "Widget", "results": { "GetAdpType": 2 } },
    "Spec":  { "kind": "document", "type": "MyDrawing" },
    "Note":  { "kind": "document" },
    "Plain": { "kind": "reference", "fail": ["GetPLMCompFromAdpIdentificator"] }
  },
  "ids": ["Bike", "Gizmo", "Spec", "Note", "NOPE", "Plain", "Bike"]
})",
     R"({
  "format": "lucompat-session/1",
  "captured": { "by": "LuCompatibilityCapture", "version": "1.0.0", "entry": "ids", "objects": 5, "handoff": true },
  "entry": "ids",
  "rep_only": false,
$HOST
  "types": { "Type1": "PLMCoreReference", "Type2": null, "Type3": "PLMDMTDocument" },
  "objects": {
    "Ref1": { "kind": "reference", "type": "Type1" },
    "Ref2": { "kind": "reference", "type": "Type2", "results": { "GetAdpType": 2 } },
    "Obj1": { "kind": "other", "type": "Type3" },
    "Doc1": { "kind": "document" },
    "Ref3": { "kind": "reference", "fail": ["GetPLMCompFromAdpIdentificator"] }
  },
  "ids": ["Ref1", "Ref2", "Obj1", "Doc1", "Missing1", "Ref3", "Ref1"]
})"},
};

// Each row is tested twice over: the captured text must match to the last character, and checking
// that text must give the same outcome as checking the session it came from. The second comparison
// still catches a loss in the capture when the expected text was changed to agree with it.
TEST(CapturedText, Table) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    lucompat::LoadResult loaded = lucompat::ParseSessionFile(row.session);
    ASSERT_TRUE(loaded) << loaded.error().Describe(row.name);
    const lucompat::SessionFile& model = loaded.file();
    std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(model);
    // The entry and the switch come from the row's own session text: the last row runs by its
    // identifier list, and the representation-only row is the one that sets the switch.
    const CaptureRun run = Capture(*session, model.entry, model.rep_only);
    ASSERT_EQ(run.hresult, S_OK);
    EXPECT_EQ(run.leftovers, "");
    std::string expected = row.captured;
    // The 5 is the length of $HOST. The opening and representation-only rows spell out their host
    // block because values in it differ from the defaults, so the search finds nothing there and
    // the text stays as it is.
    if (const std::size_t host = expected.find("$HOST"); host != std::string::npos)
      expected.replace(host, 5, kDefaultHost);
    // The raw strings stop at the closing brace, while a captured file ends in a newline.
    EXPECT_EQ(run.text, expected + "\n");

    // A second session is built from the model so that the direct check starts from a state the
    // capture has not touched.
    std::unique_ptr<hostsim::Session> direct = lucompat::BuildSession(model);
    EXPECT_EQ(CheckOutcome(run.text, model.entry, model.rep_only), CheckOutcome(*direct, model.entry, model.rep_only));
  }
}

// Tells two kinds of failure apart: a path that names nothing, null or empty, gives E_INVALIDARG,
// and one in a folder that does not exist gives E_FAIL. The null identifier list selects the
// editor entry, the 0 leaves the representation-only switch off, and the last null passes no batch
// context.
TEST(CapturedText, ANullPathIsRefusedAndAnUnwritableOneFails) {
  // The shared sub-assembly row has six objects, so a reference kept after a failed write has
  // somewhere to show.
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(kRows[0].session);
  ASSERT_TRUE(loaded);
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  session->Install();
  EXPECT_EQ(LuCompatibilityCaptureSession(nullptr, nullptr, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(LuCompatibilityCaptureSession("", nullptr, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(LuCompatibilityCaptureSession("/nonexistent-folder/x.json", nullptr, 0, nullptr), E_FAIL);
  session->Uninstall();
  // A failed write still gives every reference back.
  EXPECT_TRUE(session->Balanced());
}

// A device is written as it is, never replaced by a file: /dev/null takes
// the capture, /dev/full refuses it.
TEST(CapturedText, ADeviceIsWrittenNotReplaced) {
  lucompat::LoadResult loaded = lucompat::ParseSessionFile(kRows[0].session);
  ASSERT_TRUE(loaded);
  std::unique_ptr<hostsim::Session> session = lucompat::BuildSession(loaded.file());
  session->Install();
  // On Linux /dev/full opens just as /dev/null does and refuses only the write, with no space
  // left. E_FAIL therefore depends on the result of writing and flushing being looked at, not just
  // that of opening.
  const struct {
    const char* device;
    HRESULT hr;
  } cases[] = {{"/dev/null", S_OK}, {"/dev/full", E_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(LuCompatibilityCaptureSession(c.device, nullptr, 0, nullptr), c.hr);
    struct stat info {};
    ASSERT_EQ(stat(c.device, &info), 0);
    // Renaming a finished file onto the device would leave a regular file under this name; the
    // character device type shows that the node itself is still there.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // access gives -1 when the path cannot be found, so this holds as long as no partial file,
    // such as /dev/null.capture-partial, is left beside the device.
    EXPECT_EQ(access((std::string(c.device) + ".capture-partial").c_str(), F_OK), -1);
  }
  session->Uninstall();
  // The ledger is read once after both devices, so it covers the capture that succeeded and the
  // one that failed.
  EXPECT_TRUE(session->Balanced());
}

}  // namespace
}  // namespace lucompat_capture_test
