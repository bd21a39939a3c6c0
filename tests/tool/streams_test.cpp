// Standard input as a session file, a standard output that cannot be
// written, and sessions too large to check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// The exit statuses tell the outcomes apart: 1 for a refused export, 0 for a valid file, 2 for
// input that cannot be used.
TEST(Streams, DashReadsStandardInput) {
  const std::string session = ReadFile(Source("examples/need_save.json"));
  Output check = LucompatWithInput({"check", "-"}, session);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(0, check.out.find('\n')),
            "Export refused: ErrorMsg.NeedSave (the scope has unsaved changes: save them first).");
  Output validate = LucompatWithInput({"validate", "-"}, session);
  EXPECT_EQ(validate.status, 0);
  EXPECT_EQ(validate.out, "(standard input): valid session file (3 objects, entry editor)\n");
  Output broken = LucompatWithInput({"check", "-"}, "{\"format\": 1}");
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.err, "lucompat: (standard input):1:12: /format: must be \"lucompat-session/1\"\n");
}

TEST(Streams, FullStandardOutputIsAnErrorOfEveryCommand) {
  const std::string example = Source("examples/need_save.json");
  // The first element spells out its type because the loop cannot deduce one from nested braces
  // alone; the others convert to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"check", example},
                                        {"check", example, "--json"},
                                        {"check", Source("examples")},
                                        {"validate", example},
                                        {"graph", example},
                                        {"generate"},
                                        // Fails long before the end, many buffers in.
                                        {"generate", "--fanout", "4", "--depth", "7"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    // Every write to /dev/full fails on Linux with ENOSPC, whose text ends the expected message.
    Output run = LucompatToDevice(args, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lucompat: cannot write to standard output: No space left on device\n");
  }
}

// With every part shared the file grows by level, but the check counts paths. At fanout 2 and
// depth 40 that is 2^41 - 1 references and 2^41 - 2 instances, together 2^42 - 3 =
// 4,398,046,511,101.
TEST(Streams, ExponentialSessionIsRefusedBeforeItRuns) {
  Output made = Lucompat({"generate", "--fanout", "2", "--depth", "40", "--share", "1"});
  ASSERT_EQ(made.status, 0);
  EXPECT_LT(made.out.size(), 8000u);
  const std::string path = TempFile("exponential.json", made.out);
  Output run = Lucompat({"check", path});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const std::string prefix = "lucompat: " + path + ": the check would collect 4,398,046,511,101 components, more than ";
  // Only the start and the end of the message are fixed, so the default limit between them can
  // change without breaking the test.
  EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - 8), " allows\n");
  EXPECT_NE(run.err.find(" --max-components "), std::string::npos);
  // Bounded by hand, the same session of 2^11 - 3 components runs.
  Output small = Lucompat({"generate", "--fanout", "2", "--depth", "9", "--share", "1"});
  const std::string small_path = TempFile("shared.json", small.out);
  // The limit is inclusive: 2,045 components pass at 2045 and are refused at 2044.
  EXPECT_EQ(Lucompat({"check", small_path, "--max-components", "2045"}).status, 0);
  Output over = Lucompat({"check", small_path, "--max-components", "2044"});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "lucompat: " + small_path +
                          ": the check would collect 2,045 components, more than --max-components 2,044 allows\n");
}

}  // namespace
}  // namespace lucompat_tool_test
