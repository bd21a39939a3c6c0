// The engine built in the Microsoft C++ ABI, under Wine, against the stand-in
// (through the host bridge): every case the Linux build wrote (the bundled
// examples and the property runs' sessions) must give the Linux outcome, field
// by field, and every run must end soundly; and the capture plug-in of that
// ABI must write the file the Linux one wrote, with the same host calls and
// reference balance.
//
//   msabi_run_tests --cases FILE [--driver DLL] [--capture DLL] [gtest flags]
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "capture_cases.h"
#include "case_file.h"
#include "engine_driver.h"
#include "generator.h"
#include "property_cases.h"
#include "runner.h"

namespace {

using lucompat_msabi::Case;
using lucompat_property::EngineUnderTest;

// Both DLLs default to bare file names, which leaves finding them to the loader's search order.
// The case file has no default, and main refuses to start without one.
struct Options {
  std::string cases;
  std::string driver = "lucompat_engine_driver.dll";
  std::string capture = "LuCompatibilityCapture.dll";
};

// The function-local static is built on first use, so main can fill it before the fixture reads
// it.
Options& options() {
  static Options o;
  return o;
}

// The driver's functions, taken by name from its DLL.
class DriverEngine : public EngineUnderTest {
 public:
  // The handle is borrowed: the fixture loads the DLL and frees it after the last test.
  explicit DriverEngine(HMODULE dll) : _dll(dll) {}
  // The && chain stops at the first name the DLL lacks and leaves that name in `missing`. Bind
  // must succeed before any other method runs, because until then the function pointers are null.
  bool Bind(std::string& missing) {
    return Take(_new, "EngineDriver_New", missing) && Take(_delete, "EngineDriver_Delete", missing) &&
           Take(_new_ids, "EngineDriver_NewIds", missing) && Take(_delete_ids, "EngineDriver_DeleteIds", missing) &&
           Take(_editor, "EngineDriver_CheckObjectsInEditor", missing) &&
           Take(_ux, "EngineDriver_CheckObjectsInUX", missing) &&
           Take(_fill, "EngineDriver_SetPLMIdsInPLMContext", missing) &&
           Take(_handoff, "EngineDriver_SetPLMContext", missing) &&
           Take(_identificators, "EngineDriver_Identificators", missing) &&
           Take(_components, "EngineDriver_ComponentsLeft", missing);
  }

  // The engine is an opaque pointer made and deleted inside the driver DLL, so both ends of its
  // life use that DLL's allocator. The check methods pass `_engine` on untested, so they belong
  // between a successful Construct and Destroy.
  bool Construct() override {
    _engine = _new();
    return _engine != nullptr;
  }
  void Destroy() override {
    _delete(_engine);
    _engine = nullptr;
  }
  VEXListValVEXPLMID* NewIds() override { return static_cast<VEXListValVEXPLMID*>(_new_ids()); }
  void DeleteIds(VEXListValVEXPLMID* ids) override { _delete_ids(ids); }
  // References cross to the driver as plain addresses, so the engine works on the caller's own key
  // and id list, not on copies.
  HRESULT CheckObjectsInEditor(VEXUnicodeString& key, unsigned char rep_only) override {
    return _editor(_engine, &key, rep_only);
  }
  HRESULT CheckObjectsInUX(VEXListValVEXPLMID& ids, VEXUnicodeString& key, unsigned char rep_only) override {
    return _ux(_engine, &ids, &key, rep_only);
  }
  HRESULT SetPLMIdsInPLMContext(VEXListValVEXPLMID& ids) override { return _fill(_engine, &ids); }
  HRESULT SetPLMContext(VEXIAdpPLMBatchContext* context) override { return _handoff(_engine, context); }
  const VEXListPtrVEXIAdpPLMIdentificator& Identificators() const override {
    return *static_cast<const VEXListPtrVEXIAdpPLMIdentificator*>(_identificators(_engine));
  }
  int ComponentsLeft() const override { return _components(_engine); }

 private:
  // F is deduced from the member being filled, so each address takes the signature declared in the
  // driver's header. Nothing checks that the DLL's function really has it. On failure the member
  // keeps its old value.
  template <class F>
  bool Take(F& function, const char* name, std::string& missing) {
    FARPROC address = GetProcAddress(_dll, name);
    if (address == nullptr) {
      missing = name;
      return false;
    }
    function = reinterpret_cast<F>(reinterpret_cast<void*>(address));
    return true;
  }

  HMODULE _dll;
  void* _engine = nullptr;
  // decltype only inspects the declarations, so the pointer types follow the driver's header
  // without this program linking against the driver.
  decltype(&EngineDriver_New) _new = nullptr;
  decltype(&EngineDriver_Delete) _delete = nullptr;
  decltype(&EngineDriver_NewIds) _new_ids = nullptr;
  decltype(&EngineDriver_DeleteIds) _delete_ids = nullptr;
  decltype(&EngineDriver_CheckObjectsInEditor) _editor = nullptr;
  decltype(&EngineDriver_CheckObjectsInUX) _ux = nullptr;
  decltype(&EngineDriver_SetPLMIdsInPLMContext) _fill = nullptr;
  decltype(&EngineDriver_SetPLMContext) _handoff = nullptr;
  decltype(&EngineDriver_Identificators) _identificators = nullptr;
  decltype(&EngineDriver_ComponentsLeft) _components = nullptr;
};

// The first field where the two outcomes part, with its neighbours, or "".
std::string FirstDifference(const std::vector<std::string>& linux_run, const std::vector<std::string>& msvc_run) {
  // Stops at the first unequal field or at the end of the shorter list. For {"a","b"} against
  // {"a","b","c"} it stops at 2, and the report says field 3 of 2 and 3, with "(no more fields)"
  // on the Linux side.
  std::size_t i = 0;
  while (i < linux_run.size() && i < msvc_run.size() && linux_run[i] == msvc_run[i]) ++i;
  if (i == linux_run.size() && i == msvc_run.size()) return "";
  auto at = [i](const std::vector<std::string>& fields) {
    return i < fields.size() ? "\"" + fields[i] + "\"" : std::string("(no more fields)");
  };
  std::ostringstream os;
  os << "field " << i + 1 << " of " << linux_run.size() << " (Linux) and " << msvc_run.size()
     << " (Microsoft ABI):\n  Linux:         " << at(linux_run) << "\n  Microsoft ABI: " << at(msvc_run);
  if (i > 0) os << "\n  after the same \"" << linux_run[i - 1] << "\"";
  return os.str();
}

// The cases and the driver DLL are loaded once and shared by the tests of the suite, while each
// test gets a fresh DriverEngine.
class MicrosoftAbiEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(options().cases, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    // Exactly one of `cases_` and `error_` gets set here, and SetUp relies on that. A file that
    // did not open leaves the stream failed, which selects "cannot be read" over the parser's
    // message.
    if (auto read = lucompat_msabi::ReadCases(text.str(), error))
      cases_ = new std::vector<Case>(std::move(*read));
    else
      error_ = new std::string(options().cases + ": " + (in ? error : "cannot be read"));
    dll_ = LoadLibraryA(options().driver.c_str());
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete error_;
    cases_ = nullptr;
    error_ = nullptr;
    if (dll_) FreeLibrary(dll_);
  }
  // A fatal failure here makes gtest skip the test body, which is why the tests dereference
  // `cases_` and call the engine without checks of their own.
  void SetUp() override {
    ASSERT_EQ(error_, nullptr) << *error_;
    ASSERT_NE(dll_, nullptr) << options().driver << " not loaded: error " << GetLastError();
    std::string missing;
    ASSERT_TRUE(engine_.Bind(missing)) << options().driver << " lacks " << missing;
  }

  static std::vector<Case>* cases_;
  static std::string* error_;
  static HMODULE dll_;
  // gtest builds the fixture object after SetUpTestSuite, so this picks up the handle already
  // loaded.
  DriverEngine engine_{dll_};
};

std::vector<Case>* MicrosoftAbiEngine::cases_ = nullptr;
std::string* MicrosoftAbiEngine::error_ = nullptr;
HMODULE MicrosoftAbiEngine::dll_ = nullptr;

// Runs the cases whose name starts with `group` and reports, for each of
// the first that differ, where its outcome parts from the Linux one; returns
// how many ran.
std::size_t RunGroup(EngineUnderTest& engine, const std::vector<Case>& cases, const std::string& group) {
  std::size_t ran = 0, differing = 0;
  for (const Case& c : cases) {
    if (!c.name.starts_with(group)) continue;
    ++ran;
    // The same bound limits the run and is then handed to CheckSound, so the run is judged by the
    // limit it was given.
    const std::uint64_t bound = lucompat_property::HostCallBound(c.spec);
    const lucompat_property::RunRecord run = lucompat_property::Run(c.spec, bound, engine);
    const std::string difference = FirstDifference(c.outcome, lucompat_property::OutcomeFields(run));
    // `differing` rises only for a real difference and goes on counting past the ten reported: 25
    // differing cases give ten messages here and 25 in the total below.
    if (!difference.empty() && ++differing <= 10) ADD_FAILURE() << c.name << ": " << difference;
    // Soundness problems are reported without a cap and do not count as differing.
    for (const std::string& problem : lucompat_property::CheckSound(c.spec, run, bound))
      ADD_FAILURE() << c.name << ": " << problem;
  }
  EXPECT_EQ(differing, 0u) << "cases whose outcome differs from the Linux build's, of " << ran;
  std::printf("msabi: %s cases: %zu run, %zu with an outcome other than the Linux build's\n",
              group.substr(0, group.size() - 1).c_str(), ran, differing);
  return ran;
}

TEST_F(MicrosoftAbiEngine, EveryExampleGivesTheLinuxOutcome) {
  // As many as examples/ holds: the Linux build refuses to write the cases
  // when one of them does not load.
  EXPECT_GT(RunGroup(engine_, *cases_, "example "), 0u);
}

TEST_F(MicrosoftAbiEngine, RandomSessionsGiveTheLinuxOutcome) {
  // Both flavours of every seed of the property tests' default run, each
  // with the trace channel as drawn and switched.
  EXPECT_EQ(RunGroup(engine_, *cases_, "seed "), 4 * lucompat_msabi::kDefaultSeeds);
  // Guards against a case file whose random sessions hardly contain a fault: of the 4000 expected,
  // at least 1000 must have one.
  std::size_t faulty = 0;
  for (const Case& c : *cases_)
    if (c.name.starts_with("seed ") && c.spec.FaultCount() != 0) ++faulty;
  EXPECT_GE(faulty, lucompat_msabi::kDefaultSeeds) << "sessions with faults";
}

TEST_F(MicrosoftAbiEngine, EveryRunOfTheFaultSweepGivesTheLinuxOutcome) {
  EXPECT_GT(RunGroup(engine_, *cases_, "sweep "), 0u);
}

// Needs both DLLs: the capture entry comes from the plug-in loaded here, and the fixture's driver
// engine is passed along with it.
TEST_F(MicrosoftAbiEngine, EveryCaptureWritesTheLinuxFile) {
  HMODULE dll = LoadLibraryA(options().capture.c_str());
  ASSERT_NE(dll, nullptr) << options().capture << " not loaded: error " << GetLastError();
  FARPROC entry = GetProcAddress(dll, "LuCompatibilityCaptureSession");
  ASSERT_NE(entry, nullptr) << options().capture << " lacks LuCompatibilityCaptureSession";
  const auto capture = reinterpret_cast<lucompat_msabi::CaptureEntry>(reinterpret_cast<void*>(entry));
  std::size_t ran = 0, differing = 0;
  for (const Case& c : *cases_) {
    if (!c.name.starts_with("capture ")) continue;
    ++ran;
    // Each case uses the same file name in the working directory, so the captures must run one
    // after another. The file is removed once the loop ends.
    const std::string difference =
        FirstDifference(c.outcome, lucompat_msabi::CaptureOutcome(c.spec, capture, engine_, "capture.json"));
    if (!difference.empty() && ++differing <= 10) ADD_FAILURE() << c.name << ": " << difference;
  }
  std::remove("capture.json");
  // `capture` points into this DLL, so it may be unloaded only after the last call.
  FreeLibrary(dll);
  EXPECT_EQ(differing, 0u) << "captures other than the Linux build's, of " << ran;
  EXPECT_GT(ran, lucompat_msabi::kDefaultSeeds);
  std::printf("msabi: captures: %zu run, %zu other than the Linux build's\n", ran, differing);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv, so what remains is read as name
  // and value pairs. A lone `--cases` never enters the loop and ends at the message about the
  // needed file.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--cases") {
      options().cases = argv[i + 1];
    } else if (arg == "--driver") {
      options().driver = argv[i + 1];
    } else if (arg == "--capture") {
      options().capture = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: msabi_run_tests --cases FILE [--driver DLL] [--capture DLL] [gtest flags]\n");
      return 2;
    }
  }
  if (options().cases.empty()) {
    std::fprintf(stderr, "msabi_run_tests: --cases FILE is needed\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
