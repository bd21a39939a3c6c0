// Every example is listed in examples/README.md, is valid, and checks with
// the key and exit status its line and its own expectation promise.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

struct Promise {
  nlohmann::json key;  // a string, or null for no key
  int status;
};

// The key and status column of every row of examples/README.md.
std::map<std::string, Promise> Promised() {
  static const std::regex row(R"re(^\| `([^`]+\.json)` \|.*\| (`"([^"]+)"`|none) \| (\d) \|$)re");
  std::map<std::string, Promise> promised;
  std::istringstream readme(ReadFile(Source("examples/README.md")));
  for (std::string line; std::getline(readme, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row))
      promised[m[1]] = {m[3].matched ? nlohmann::json(m[3].str()) : nlohmann::json(nullptr), std::stoi(m[4])};
  }
  return promised;
}

// The README's row, the file's own "expect" and a run of the file agree.
TEST(Examples, EachGivesWhatTheReadmeAndTheFileSay) {
  std::map<std::string, Promise> promised = Promised();
  ASSERT_TRUE(promised.count("exportable.json")) << "the demo's example";
  EXPECT_EQ(promised["exportable.json"].status, 0);
  for (const std::string& example : ExampleFiles()) {
    const std::string name = std::filesystem::path(example).filename().string();
    EXPECT_TRUE(promised.count(name)) << example << " has no line in the README";
  }
  for (const auto& [file, promise] : promised) {
    SCOPED_TRACE(file);
    std::string path = Source("examples/" + file);
    nlohmann::json expect = nlohmann::json::parse(ReadFile(path)).value("expect", nlohmann::json());
    // The objects the file accepts as never checked are exactly those the
    // check never checks, so that --strict passes on every example.
    nlohmann::json accepted = expect.value("unchecked", nlohmann::json::array());
    expect.erase("unchecked");
    EXPECT_EQ(expect, (nlohmann::json{{"key", promise.key}, {"status", promise.status}}));
    Output validate = Lucompat({"validate", path});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.err, "");
    Output check = Lucompat({"check", path, "--handoff", "--json"});
    EXPECT_EQ(check.status, promise.status);
    EXPECT_EQ(check.err, "");
    nlohmann::json report = nlohmann::json::parse(check.out);
    EXPECT_EQ(report["key"], promise.key);
    EXPECT_EQ(report["references"]["balanced"], true);
    nlohmann::json unchecked = nlohmann::json::array();
    for (const nlohmann::json& u : report["unchecked"]) unchecked.push_back(u["id"]);
    EXPECT_EQ(unchecked, accepted);
    EXPECT_EQ(Lucompat({"check", path, "--strict"}).status, promise.status);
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
