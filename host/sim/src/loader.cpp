// The loader of plug-in libraries and the loader interface their load entry
// calls.
#include "hostsim/loader.h"

#include "VEXWin32.h"

#if defined(_WIN32)

#include <winternl.h>

#include <string>

namespace {

// The loader's record of a module (the system's layout): its flags say
// whether the module is sent thread notifications.
constexpr std::size_t kEntryDllBase = 0x30;
constexpr std::size_t kEntryFlags = 0x68;
constexpr ULONG kNoThreadCalls = 0x00040000;

}  // namespace

namespace hostsim {

LoadedPlugin LoadPlugin(const std::string& path) {
  LoadedPlugin plugin;
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) {
    plugin.error = "LoadLibrary failed with error " + std::to_string(::GetLastError());
    return plugin;
  }
  plugin.module = module;
  plugin.handle = module;
  return plugin;
}

bool UnloadPlugin(LoadedPlugin& plugin) {
  if (plugin.handle == nullptr) return false;
  const bool freed = ::FreeLibrary(static_cast<HMODULE>(plugin.handle)) != 0;
  plugin = {};
  return freed;
}

const std::vector<void*>& DisabledThreadLibraryCalls() {
  static const std::vector<void*> none;
  return none;
}

bool ThreadNotificationsOff(void* module) {
  const PEB* peb = NtCurrentTeb()->ProcessEnvironmentBlock;
  const LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
  for (const LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
    // The list links every record through its second list entry.
    const auto* entry = reinterpret_cast<const unsigned char*>(link) - sizeof(LIST_ENTRY);
    void* base = *reinterpret_cast<void* const*>(entry + kEntryDllBase);
    if (base != module) continue;
    return (*reinterpret_cast<const ULONG*>(entry + kEntryFlags) & kNoThreadCalls) != 0;
  }
  return false;
}

}  // namespace hostsim

#else

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::vector<void*>& Disabled() {
  static std::vector<void*> modules;
  return modules;
}

// Loads made through LoadPlugin that are not undone yet, per module.
std::map<void*, int>& Loads() {
  static std::map<void*, int> loads;
  return loads;
}

using Entry = BOOL (*)(HMODULE, DWORD, LPVOID);

// The entry point the library was linked with (the ELF header's, which the
// dynamic linker ignores for a shared library), or null when it has none.
Entry EntryOf(void* handle, void*& module) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  module = reinterpret_cast<void*>(map->l_addr);
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(map->l_addr);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_type != ET_DYN || header->e_entry == 0)
    return nullptr;
  return reinterpret_cast<Entry>(map->l_addr + header->e_entry);
}

}  // namespace

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  Disabled().push_back(module);
  return TRUE;
}

namespace hostsim {

LoadedPlugin LoadPlugin(const std::string& path) {
  LoadedPlugin plugin;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    plugin.error = error != nullptr ? error : "dlopen failed";
    return plugin;
  }
  void* module = nullptr;
  const Entry entry = EntryOf(handle, module);
  if (module == nullptr) {
    dlclose(handle);
    plugin.error = "the library's base address is unknown";
    return plugin;
  }
  int& loads = Loads()[module];
  if (loads == 0 && entry != nullptr && !entry(module, DLL_PROCESS_ATTACH, nullptr)) {
    Loads().erase(module);
    dlclose(handle);
    plugin.error = "the library's load entry failed";
    return plugin;
  }
  ++loads;
  plugin.module = module;
  plugin.handle = handle;
  return plugin;
}

bool UnloadPlugin(LoadedPlugin& plugin) {
  auto it = Loads().find(plugin.module);
  if (plugin.handle == nullptr || it == Loads().end()) return false;
  if (--it->second == 0) {
    Loads().erase(it);
    void* module = nullptr;
    if (const Entry entry = EntryOf(plugin.handle, module)) entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  dlclose(plugin.handle);
  plugin = {};
  return true;
}

const std::vector<void*>& DisabledThreadLibraryCalls() { return Disabled(); }

bool ThreadNotificationsOff(void* module) {
  const std::vector<void*>& calls = Disabled();
  return std::find(calls.begin(), calls.end(), module) != calls.end();
}

}  // namespace hostsim

#endif
