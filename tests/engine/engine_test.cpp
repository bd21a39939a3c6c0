// Construction, destruction, the marker and the load entry of the engine.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host_fixture.h"
#include "hostsim/loader.h"

namespace lucompat_test {
namespace {

// Checks the engine object and the library that holds it from two sides. The object tests build an
// engine inside a simulated host session, then compare the captured trace lines and the session's
// reference counts around its destruction. The library tests start from the address of the
// exported marker function, use it to find the mapped library, and check how that library loads,
// unloads and, outside Windows, what it exports. The two trace lines below are the constructor's
// and destructor's expected output, shared by the object tests.
const TraceLine kCtr = Log("LuCompatibilityIntCmdEngine:LuCompatibilityIntCmdEngine ctr");
const TraceLine kDtr = Log("LuCompatibilityIntCmdEngine:~LuCompatibilityIntCmdEngine dtr");

using EngineObjectTest = EngineTest;

TEST_F(EngineObjectTest, FreshEngineWritesItsTwoLinesAndReleasesNothing) {
  Build();
  // Recording starts before the engine exists, so the empty call list at the end covers both
  // construction and destruction.
  session->RecordCalls(true);
  engine = std::make_unique<LuCompatibilityIntCmdEngine>();
  EXPECT_EQ(TakeTrace(), (Lines{kCtr}));
  EXPECT_EQ(lucompat_inspect::Identificators(*engine).Size(), 0);
  EXPECT_EQ(lucompat_inspect::Components(*engine).Size(), 0);
  EXPECT_EQ(lucompat_inspect::OccurrenceMode(*engine), 0);
  DestroyEngine();
  EXPECT_EQ(TakeTrace(), (Lines{kDtr}));
  EXPECT_TRUE(session->calls().empty());
  ExpectBalanced();
}

TEST_F(EngineObjectTest, InactiveChannelWritesNothing) {
  // The trace switch is part of the host description and is set before the session is built from
  // it.
  b.Host().trace = false;
  Build();
  engine = std::make_unique<LuCompatibilityIntCmdEngine>();
  DestroyEngine();
  EXPECT_TRUE(trace().empty());
}

TEST_F(EngineObjectTest, DestructionReleasesEveryHeldIdentificatorOnce) {
  b.Reference("R");
  b.Instance("I").Of("R");
  LuCompatibilityIntCmdEngine& e = Start();
  VEXListValVEXPLMID ids;
  session->AppendIds(ids, {"R", "I", "R"});
  ASSERT_EQ(e.SetPLMIdsInPLMContext(ids), S_OK);
  EXPECT_EQ(session->References("R.identificator"), 2);
  EXPECT_EQ(session->References("I.identificator"), 1);
  DestroyEngine();
  EXPECT_EQ(TakeTrace(), (Lines{kDtr}));
  ExpectBalanced();
}

// Notes, with every line, how many references the engine still held.
class LedgerAtLineSink : public hostsim::TraceSink {
 public:
  explicit LedgerAtLineSink(const hostsim::Session& session) : _session(session) {}
  void Write(hostsim::TraceLevel level, std::string_view text) override {
    // The text arrives as a view, so it is copied to remain valid after the call returns.
    lines.push_back({level, std::string(text)});
    // Sampling inside the write is what makes the order visible: a count read after destruction
    // could not tell whether the line came before or after the releases.
    held.push_back(_session.References("R.identificator"));
  }
  Lines lines;
  std::vector<std::int64_t> held;

 private:
  // Held by reference, so the session must outlive the sink.
  const hostsim::Session& _session;
};

TEST_F(EngineObjectTest, DestructionTracesFirstAndSkipsNullElements) {
  b.Reference("R");
  LuCompatibilityIntCmdEngine& e = Start();
  VEXListValVEXPLMID ids;
  session->AppendIds(ids, {"R", "R"});
  e.SetPLMIdsInPLMContext(ids);
  // No entry appends null; the list itself allows it.
  auto& held = const_cast<VEXListPtrVEXIAdpPLMIdentificator&>(lucompat_inspect::Identificators(e));
  // The null ends up between the first two R entries and the one appended next. A destructor that
  // stopped at it would leave the last R unreleased, and the balance check would fail.
  held.Append(nullptr);
  VEXListValVEXPLMID more;
  session->AppendIds(more, {"R"});
  e.SetPLMIdsInPLMContext(more);

  LedgerAtLineSink ledger(*session);
  // The ledger is a local object, so it is installed just around the destruction and the previous
  // sink is put back before the ledger goes out of scope.
  hostsim::TraceSink* previous = hostsim::SetTraceSink(&ledger);
  DestroyEngine();
  hostsim::SetTraceSink(previous);
  EXPECT_EQ(ledger.lines, (Lines{kDtr}));
  // Two R entries from the first call plus one from the second make 3: the second call adds to the
  // list, and nothing has been released when the destructor's line is written.
  EXPECT_EQ(ledger.held, (std::vector<std::int64_t>{3}));
  ExpectBalanced();
}

TEST(LibraryTest, MarkerReturnsOne) {
  EXPECT_EQ(ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd(), 1);
  EXPECT_EQ(ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd(), 1);
}

// The engine library as the loader mapped it, found through the marker: its
// file and its base address (its module handle).
struct EngineModule {
  std::string path;
  void* base = nullptr;
};

EngineModule EngineLibrary() {
  EngineModule library;
  void* marker = reinterpret_cast<void*>(&ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd);
#if defined(_WIN32)
  HMODULE module = nullptr;
  // With the from-address flag, the name argument is read as an address inside the module. The
  // unchanged-refcount flag means no handle has to be freed, and the load counts are left as they
  // were.
  EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(marker), &module));
  std::array<char, 4096> path{};
  EXPECT_GT(GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size())), 0u);
  library.path = path.data();
  library.base = module;
#else
  Dl_info info{};
  // Unlike many C calls, dladdr reports failure with 0.
  EXPECT_NE(dladdr(marker, &info), 0);
  library.path = info.dli_fname;
  library.base = info.dli_fbase;
#endif
  return library;
}

TEST(LibraryTest, TheLoaderCallsTheLoadEntryOnceWhichTurnsThreadNotificationsOff) {
  const EngineModule library = EngineLibrary();
#if !defined(_WIN32)
  // Mapped with the program, the library has done nothing of its own.
  EXPECT_TRUE(hostsim::DisabledThreadLibraryCalls().empty());
#endif
  hostsim::LoadedPlugin first = hostsim::LoadPlugin(library.path);
  // The library is already mapped, so loading it by path must give the same base; a different one
  // would mean a second copy with its own state.
  ASSERT_EQ(first.module, library.base) << first.error;
  hostsim::LoadedPlugin second = hostsim::LoadPlugin(library.path);
  ASSERT_EQ(second.module, library.base) << second.error;
  EXPECT_TRUE(hostsim::ThreadNotificationsOff(library.base));
#if !defined(_WIN32)
  // Once, for the engine library alone.
  EXPECT_EQ(hostsim::DisabledThreadLibraryCalls(), (std::vector<void*>{library.base}));
#endif
  EXPECT_TRUE(hostsim::UnloadPlugin(second));
  EXPECT_TRUE(hostsim::UnloadPlugin(first));
  // The two loads have been matched by two unloads, so giving up the same record again must report
  // false.
  EXPECT_FALSE(hostsim::UnloadPlugin(first));
}

#if !defined(_WIN32)
// Demangled names of the defined dynamic symbols of `path`.
std::set<std::string> DynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  const std::string command = "nm -D -C --defined-only '" + path + "'";
  // The deleter closes the pipe on every return path, and unique_ptr does not call it when popen
  // gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // An empty set signals that the listing failed; the caller asserts that it is not empty.
  if (!pipe) return names;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) {
    std::string line(buffer.data());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // "<address> <type> <name>"
    const auto first = line.find(' ');
    // Skips the space, the type letter and the next space. In "0000000000001139 T main" the first
    // space is at 16, so the name starts at 19. Later spaces stay in the name, and the length test
    // keeps substr from throwing on short lines.
    if (first == std::string::npos || first + 3 > line.size()) continue;
    names.insert(line.substr(first + 3));
  }
  return names;
}

TEST(LibraryTest, ExportsTheMarkerAndTheEngineClassOnly) {
  const std::set<std::string> symbols = DynamicSymbols(EngineLibrary().path);
  ASSERT_FALSE(symbols.empty());

  const std::string engine = "LuCompatibilityIntCmdEngine::";
  // The strings must match the demangled spelling exactly, including "const&" and the comma
  // spacing. Constructor and destructor variants demangle to the same text, so one entry covers
  // each.
  const std::set<std::string> methods = {
      "LuCompatibilityIntCmdEngine()",
      "~LuCompatibilityIntCmdEngine()",
      "PLMCoreFilter(VEXListPtrVEXIAdpPLMIdentificator const&, VEXListPtrVEXIAdpPLMIdentificator&)",
      "CheckIfObjsAreNotERType(VEXListPtrVEXIAdpPLMIdentificator const&, int)",
      "SetPLMIdsInPLMContext(VEXListValVEXPLMID&)",
      "SetPLMContext(VEXIAdpPLMBatchContext*)",
      "CheckObjects(VEXListPtrVEXBaseUnknown&, VEXUnicodeString&, unsigned char)",
      "DetectDirtyComponents(VEXListPtrVEXBaseUnknown const&, unsigned char&)",
      "IsDirty(VEXComponentId&)",
      "CheckIfObjsAreBSF(VEXListPtrVEXBaseUnknown&)",
      "CheckIfObjsBelongToDWS()",
      "GetComponentsUnderRoot(VEXIPLMComponent*, VEXListPtrVEXIPLMComponent&)",
      "CheckUnderReference(VEXListPtrVEXIPLMNavReference&, VEXListPtrVEXIPLMComponent&, "
      "VEXListPtrVEXIPLMNavReference&)",
      "CheckUnderOccurrence(VEXListPtrVEXIPLMNavOccurrence&, VEXListPtrVEXIPLMComponent&, "
      "VEXListPtrVEXIPLMNavOccurrence&)",
      "BrowsePublications(VEXIPLMNavEntity*, VEXListPtrVEXIPLMComponent&)",
      "BrowsePublications(VEXIPLMNavReference_var, "
      "VEXListPtrVEXIPLMComponent&)",
      "BrowsePublicationsInternal(PLMIPublications*, VEXListPtrVEXIPLMComponent&)",
      "CheckObjectsInUX(VEXListValVEXPLMID&, VEXUnicodeString&, unsigned char)",
      "CheckObjectsInEditor(VEXUnicodeString&, unsigned char)",
  };
  EXPECT_TRUE(symbols.contains("ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd"));
  for (const std::string& method : methods) EXPECT_TRUE(symbols.contains(engine + method)) << method;

  // The class's run-time type data goes with it; nothing else may.
  const std::set<std::string> class_data = {"vtable for LuCompatibilityIntCmdEngine",
                                            "typeinfo for LuCompatibilityIntCmdEngine",
                                            "typeinfo name for LuCompatibilityIntCmdEngine"};
  for (const std::string& symbol : symbols) {
    if (symbol == "ORVALIS_QMA2_INTERNAL_LuCompatibilityIntCmd" || class_data.contains(symbol)) continue;
    // The prefix test comes first, so substr runs just on names long enough for it. This loop
    // catches extra exports, as the one above catches absent ones; a new exported method must
    // therefore be added to the list.
    EXPECT_TRUE(symbol.starts_with(engine) && methods.contains(symbol.substr(engine.size())))
        << "unexpected export: " << symbol;
  }
}
#endif

}  // namespace
}  // namespace lucompat_test
