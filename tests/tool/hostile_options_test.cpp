// Options and outputs made to hurt the tool: numbers beyond what the clock
// and the count hold, file names that would break a link, folders that
// cannot be walked, and outputs that are no regular file. Each row ends with
// an exact status and line, and leaves its inputs as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

const std::string kHead = R"({"format": "lucompat-session/1", )";

// `roots` edited roots that all are one reference with `children` instances
// of one leaf reference: its check walks roots * roots * children / 2.
std::string SharedRoot(int roots, int children) {
  std::string kids, instances, list;
  for (int i = 0; i < children; ++i) {
    const std::string id = "\"I" + std::to_string(i) + "\"";
    kids += (i ? ", " : "") + id;
    instances += ", " + id + ": {\"kind\": \"instance\", \"of\": \"L\"}";
  }
  for (int i = 0; i < roots; ++i) list += i ? ", \"R\"" : "\"R\"";
  return kHead + "\"objects\": {\"R\": {\"kind\": \"reference\", \"children\": [" + kids +
         "]}, \"L\": {\"kind\": \"reference\"}" + instances + "}, \"editor\": {\"roots\": [" + list + "]}}";
}

// --timeout and --durations take what the clock and the count hold, and a
// time limit holds for one file as for a suite.
TEST(HostileOptions, NumbersAreCheckedWhereTheyEnter) {
  const std::string quick = TempFile("quick.json", ReadFile(Source("examples/exportable.json")));
  const std::string quick_bytes = ReadFile(quick);
  // About ten seconds in a debug build: far beyond the limit it is given.
  const std::string slow = TempFile("slow.json", SharedRoot(1000, 50));
  const std::string slow_bytes = ReadFile(slow);
  const std::string dir = TestDir();
  const std::string seconds = " is no number of seconds from 0.001 to 1000000000 (about 31 years) (see lucompat "
                              "check --help)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;
  } cases[] = {
      {{"check", dir, "--timeout", "1e10"}, 2, "lucompat: --timeout: 1e10" + seconds, ""},
      {{"check", dir, "--timeout", "1e300"}, 2, "lucompat: --timeout: 1e300" + seconds, ""},
      {{"check", dir, "--timeout", "nan"}, 2, "lucompat: --timeout: nan" + seconds, ""},
      {{"check", dir, "--timeout", "inf"}, 2, "lucompat: --timeout: inf" + seconds, ""},
      {{"check", dir, "--timeout", "0"}, 2, "lucompat: --timeout: 0" + seconds, ""},
      {{"check", dir, "--timeout", "-1"}, 2, "lucompat: --timeout: -1" + seconds, ""},
      {{"check", dir, "--timeout", "5s"}, 2, "lucompat: --timeout: 5s" + seconds, ""},
      {{"check", dir, "--timeout", "1" + std::string(300, '0')},
       2,
       "lucompat: --timeout: 1" + std::string(300, '0') + seconds,
       ""},
      {{"check", quick, "--timeout", "1e9"}, 0, "", ""},
      {{"check", quick, "-q", "--timeout", "1e9"}, 0, "", "1 passed, 0 failed\n"},
      {{"check", quick, "-q", "--durations", "-1"},
       2,
       "lucompat: --durations: -1 is no number of files (0 or more) (see lucompat check --help)\n",
       ""},
      {{"check", quick, "-q", "--durations", "99999999999999999999999"},
       2,
       "lucompat: --durations: 99999999999999999999999 is more files than can be counted (see lucompat check "
       "--help)\n",
       ""},
      {{"check", quick, "-q", "--durations", "0"}, 0, "", "1 passed, 0 failed\n"},
      // One file with a time limit is stopped as a suite's case is.
      {{"check", slow, "--timeout", "0.05"},
       2,
       "lucompat: " + slow + ": the check took longer than --timeout 0.05 s and was stopped\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 2] + " " + c.args.back().substr(0, 20));
    const Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.status == 2 || !c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(ReadFile(quick), quick_bytes);
    EXPECT_EQ(ReadFile(slow), slow_bytes);
  }
}

}  // namespace
}  // namespace lucompat_tool_test
