// Any bytes given to the session reader either build a whole session or give
// one error with a place; nothing crashes, leaks or reads out of bounds. The
// reader that builds the session in its pass and the one that fills the
// model judge by the same rules: they accept and refuse alike, and neither
// accepts what is not JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "dot_writer.h"
#include "session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lucompat::ReadResult read = lucompat::ReadSession(bytes);
  lucompat::LoadError error;
  lucompat::SessionFile model;
  auto session = lucompat::LoadAndBuild(bytes, error, &model);
  if (static_cast<bool>(read) != static_cast<bool>(session)) std::abort();
  if (!session) {
    // Refused: the message is one printable line, the same from both.
    std::string line = error.Describe("fuzz.json");
    for (char c : line)
      if (c == '\n' || c == '\0') std::abort();
    if (error.message.empty()) std::abort();
    if (read.error().Describe("fuzz.json") != line) std::abort();
    return 0;
  }
  if (!nlohmann::json::accept(bytes)) std::abort();
  if (session->object_count() != model.objects.size()) std::abort();
  if (read.session()->object_count() != model.objects.size()) std::abort();
  for (std::size_t k = 0; k < model.objects.size(); ++k) {
    if (!session->Find(model.objects[k].id)) std::abort();
    if (read.session()->IdAt(k) != model.objects[k].id) std::abort();
  }
  (void)lucompat::ScopeDot(*read.session(), read.session()->entry());
  return 0;
}
