// Any bytes given to the session loader either build a whole session or give
// one error with a place; nothing crashes, leaks or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dot_writer.h"
#include "session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lucompat::LoadError error;
  lucompat::SessionFile model;
  auto session = lucompat::LoadAndBuild(bytes, error, &model);
  if (!session) {
    // Refused: the message is one printable line.
    std::string line = error.Describe("fuzz.json");
    for (char c : line)
      if (c == '\n' || c == '\0') std::abort();
    if (error.message.empty()) std::abort();
    return 0;
  }
  if (session->object_count() != model.objects.size()) std::abort();
  for (const lucompat::ObjectSpec& o : model.objects)
    if (!session->Find(o.id)) std::abort();
  (void)lucompat::ScopeDot(*session, session->entry());
  return 0;
}
