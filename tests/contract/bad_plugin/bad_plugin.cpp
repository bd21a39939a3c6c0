// A plug-in library with every kind of static object and load-time code the
// library check must find. Built only to be checked; nothing loads it.
#include <string>

namespace {

// Constructed when the library is loaded, destroyed when it is unloaded.
std::string g_name = std::string(40, 'x');

// Constructed on each thread's first use, destroyed at the thread's end.
thread_local std::string t_buffer;

// Code of its own run when the library is loaded.
__attribute__((constructor)) void OnLoad() { g_name += "!"; }

}  // namespace

// A function-local static made on first use, destroyed at exit.
const std::string& Kept() {
  static const std::string kept(g_name + "kept");
  return kept;
}

std::size_t Use(const char* text) {
  t_buffer += text;
  return t_buffer.size() + Kept().size();
}
