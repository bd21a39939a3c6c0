// A plug-in library with a static object behind a name that stripping takes
// away: a string at namespace scope, whose destructor is registered to run
// at exit.
#include <string>

namespace {

std::string g_name = "a name long enough to be kept on the heap";

}  // namespace

extern "C" int NameLength() { return static_cast<int>(g_name.size()); }
