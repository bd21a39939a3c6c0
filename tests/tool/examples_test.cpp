// Every example is listed in examples/README.md, is valid, and checks with
// the exit status its line promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

std::map<std::string, int> PromisedStatuses() {
  static const std::regex row(R"(^\| `([^`]+\.json)` \|.*\| (\d) \|$)");
  std::map<std::string, int> promised;
  std::istringstream readme(ReadFile(Source("examples/README.md")));
  for (std::string line; std::getline(readme, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) promised[m[1]] = std::stoi(m[2]);
  }
  return promised;
}

TEST(Examples, EachRunsWithThePromisedStatus) {
  std::map<std::string, int> promised = PromisedStatuses();
  ASSERT_TRUE(promised.count("exportable.json")) << "the demo's example";
  EXPECT_EQ(promised["exportable.json"], 0);
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples"))) {
    if (entry.path().extension() == ".json") {
      EXPECT_TRUE(promised.count(entry.path().filename().string())) << entry.path() << " has no line in the README";
    }
  }
  for (const auto& [file, status] : promised) {
    SCOPED_TRACE(file);
    std::string path = Source("examples/" + file);
    Output validate = Lucompat({"validate", path});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.err, "");
    Output check = Lucompat({"check", path, "--handoff"});
    EXPECT_EQ(check.status, status);
    EXPECT_EQ(check.err, "");
    EXPECT_NE(check.out.find("references:     balanced\n"), std::string::npos);
  }
}

TEST(Validate, SaysWhatTheFileHolds) {
  struct Case {
    const char* example;
    const char* line;
  } cases[] = {
      {"exportable.json", ": valid session file (9 objects, entry editor)\n"},
      {"ids_documents.json", ": valid session file (3 objects, entry ids)\n"},
      {"no_editor.json", ": valid session file (1 object, entry editor)\n"},
  };
  for (const Case& c : cases) {
    std::string path = Source(std::string("examples/") + c.example);
    Output run = Lucompat({"validate", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, path + c.line);
  }
}

}  // namespace
}  // namespace lucompat_tool_test
