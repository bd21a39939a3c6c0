// Options and outputs made to hurt the tool: numbers beyond what the clock
// and the count hold, file names that would break a link, folders that
// cannot be walked, and outputs that are no regular file. Each row ends with
// an exact status and line, and leaves its inputs as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// --timeout and --durations take what the clock and the count hold, and a
// time limit holds for one file as for a suite.
TEST(HostileOptions, NumbersAreCheckedWhereTheyEnter) {
  const std::string quick = TempFile("quick.json", ReadFile(Source("examples/exportable.json")));
  const std::string quick_bytes = ReadFile(quick);
  // About ten seconds in a debug build: far beyond the limit it is given.
  const std::string slow = TempFile("slow.json", SharedRoot(1000, 50));
  const std::string slow_bytes = ReadFile(slow);
  const std::string dir = TestDir();
  const std::string seconds = "\" is no number of seconds from 0.001 to 1,000,000,000 (about 31 years) (see lucompat "
                              "check --help)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;
  } cases[] = {
      {{"check", dir, "--timeout", "1e10"}, 2, "lucompat: --timeout: \"1e10" + seconds, ""},
      {{"check", dir, "--timeout", "1e300"}, 2, "lucompat: --timeout: \"1e300" + seconds, ""},
      {{"check", dir, "--timeout", "nan"}, 2, "lucompat: --timeout: \"nan" + seconds, ""},
      {{"check", dir, "--timeout", "inf"}, 2, "lucompat: --timeout: \"inf" + seconds, ""},
      {{"check", dir, "--timeout", "0"}, 2, "lucompat: --timeout: \"0" + seconds, ""},
      {{"check", dir, "--timeout", "-1"}, 2, "lucompat: --timeout: \"-1" + seconds, ""},
      {{"check", dir, "--timeout", "5s"}, 2, "lucompat: --timeout: \"5s" + seconds, ""},
      {{"check", dir, "--timeout", "1" + std::string(300, '0')},
       2,
       "lucompat: --timeout: \"1" + std::string(300, '0') + seconds,
       ""},
      {{"check", quick, "--timeout", "1e9"}, 0, "", ""},
      {{"check", quick, "-q", "--timeout", "1e9"}, 0, "", "1 passed, 0 failed\n"},
      {{"check", quick, "-q", "--durations", "-1"},
       2,
       "lucompat: --durations: \"-1\" is no number of files (0 or more) (see lucompat check --help)\n",
       ""},
      {{"check", quick, "-q", "--durations", "99999999999999999999999"},
       2,
       "lucompat: --durations: \"99999999999999999999999\" is more files than can be counted (see lucompat check "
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

// Every output that names a device or a FIFO is written there and never
// replaced: a device that refuses the bytes is one line and status 2, a FIFO
// gets what a regular file would hold.
TEST(HostileOptions, OutputsThatAreNoRegularFileStayWhatTheyAre) {
  const std::string e = TempFile("need_save.json", ReadFile(Source("examples/need_save.json")));
  const std::string bytes = ReadFile(e);
  const std::string full = "lucompat: cannot write /dev/full: No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } on_full[] = {
      {{"capture", e, "-o", "/dev/full"}, 2, full},
      {{"capture", e, "-o", "/dev/full", "--entry", "ids"}, 2, full},
      {{"generate", "-o", "/dev/full"}, 2, full},
      {{"graph", e, "-o", "/dev/full", "--no-svg"}, 2, full},
      {{"check", e, "--html", "/dev/full"}, 2, full},
      {{"check", e, e, "--junit", "/dev/full"}, 2, full},
      {{"check", e, e, "--html", "/dev/full"}, 2, full},
  };
  for (const Case& c : on_full) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2]);
    const Output run = Lucompat(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), c.err.size())), c.err) << run.err;
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(ReadFile(e), bytes);
  }
  // A capture into a FIFO gives its reader the bytes of a capture into a
  // file.
  const std::string file = TempPath("captured.json");
  ASSERT_EQ(Lucompat({"capture", e, "-o", file}).status, 0);
  const std::string fifo = TempPath("fifo.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] { received = ReadFile(fifo); });
  const Output run = Lucompat({"capture", e, "-o", fifo});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(received, ReadFile(file));
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(ReadFile(e), bytes);
}

// R0 > I0 > R1 > … down to `to`: the ids of the generated chain's path.
std::vector<std::string> ChainPath(int from, int to) {
  std::vector<std::string> ids;
  for (int i = from; i <= to; ++i) {
    ids.push_back("R" + std::to_string(i));
    if (i < to) ids.push_back("I" + std::to_string(i));
  }
  return ids;
}

std::string Joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : " > ") + id;
  return out;
}

// A path deeper than 32 ids is written as its first 8, "…" and its last 23,
// in every report alike; a 5,000-level chain of unsaved references gives
// reports in proportion to its size.
TEST(HostileOptions, APathIsWrittenInBoundedRoom) {
  const std::string chain = TempPath("chain.json");
  ASSERT_EQ(Lucompat({"generate", "--fanout", "1", "--depth", "40", "--unsaved", "1", "-o", chain}).status, 0);
  // The first 8 ids, then "…", then the last 23.
  std::vector<std::string> head = ChainPath(0, 3);
  head.insert(head.end(), {"I3", "…"});
  std::vector<std::string> deepest = head, past_the_edge = head;
  for (const std::string& id : ChainPath(29, 40)) deepest.push_back(id);
  for (const std::string& id : ChainPath(5, 16)) past_the_edge.push_back(id);
  const std::vector<std::string> at_the_edge = ChainPath(0, 15);
  const struct {
    int culprit;  // R<n>
    std::vector<std::string> path;
  } rows[] = {
      {15, at_the_edge},    // 31 ids, written whole
      {16, past_the_edge},  // 33 ids
      {40, deepest},        // 81 ids
  };
  const Output json = Lucompat({"check", chain, "--json"});
  ASSERT_EQ(json.status, 1) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  const nlohmann::json& paths = report["explanation"]["NeedSave"]["paths"];
  ASSERT_EQ(paths.size(), 41u);
  const Output why = Lucompat({"check", chain, "--why"});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.culprit);
    EXPECT_EQ(paths[static_cast<std::size_t>(row.culprit)], nlohmann::json(row.path));
    EXPECT_NE(why.out.find("\n    " + Joined(row.path) + ": unsaved, status modified\n"), std::string::npos);
  }

  const std::string deep = TempPath("deep.json");
  ASSERT_EQ(Lucompat({"generate", "--fanout", "1", "--depth", "5000", "--unsaved", "1", "-o", deep}).status, 0);
  const std::size_t file_bytes = ReadFile(deep).size();
  const Output deep_json = Lucompat({"check", deep, "--json"});
  const nlohmann::json deep_report = nlohmann::json::parse(deep_json.out);
  const nlohmann::json& deep_paths = deep_report["explanation"]["NeedSave"]["paths"];
  ASSERT_EQ(deep_paths.size(), 5001u);
  for (const nlohmann::json& path : deep_paths) ASSERT_LE(path.size(), 32u);
  EXPECT_EQ(deep_paths.back().front(), "R0");
  EXPECT_EQ(deep_paths.back().back(), "R5000");
  // Each report within ten times the files it reports on (JUnit: two, with
  // their traces): a path written whole would take thousands of times them.
  const std::string page = TempPath("deep.html"), junit = TempPath("deep.xml");
  EXPECT_EQ(Lucompat({"check", deep, "--html", page}).status, 1);
  EXPECT_EQ(Lucompat({"check", deep, deep, "--junit", junit}).status, 0);
  const struct {
    const char* report;
    std::size_t bytes, files;
  } sizes[] = {
      {"JSON", deep_json.out.size(), 1},
      {"--why", Lucompat({"check", deep, "--why"}).out.size(), 1},
      {"page", ReadFile(page).size(), 1},
      {"JUnit", ReadFile(junit).size(), 2},
  };
  for (const auto& s : sizes) EXPECT_LT(s.bytes, 10 * s.files * file_bytes) << s.report << ": " << s.bytes;
}

// Folders `depth` deep below `top` ("d00000/d00001/…", made through
// descriptors, since their paths outgrow what a path may be), with the file
// `name` holding `bytes` in each folder whose depth is in `with_file`.
// Returns the path of the deepest folder.
std::string NestedFolders(const std::string& top, int depth, const std::vector<int>& with_file,
                          const std::string& name, const std::string& bytes) {
  int dir = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = top;
  for (int i = 0; i < depth && dir >= 0; ++i) {
    if (std::find(with_file.begin(), with_file.end(), i) != with_file.end()) {
      const int file = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(file);
    }
    char folder[16];
    std::snprintf(folder, sizeof folder, "d%05d", i);
    EXPECT_EQ(mkdirat(dir, folder, 0755), 0);
    const int next = openat(dir, folder, O_RDONLY | O_DIRECTORY);
    close(dir);
    dir = next;
    path += std::string(i ? "/" : "") + folder;
  }
  close(dir);
  return path;
}

// Every folder of a suite is walked or is a failed case naming it: below the
// longest path the system takes, below a folder that cannot be opened.
TEST(HostileOptions, NoFolderIsSkippedInSilence) {
  const std::string good = ReadFile(Source("examples/exportable.json"));
  const std::string top = TestDir() + "deep/";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  // 600 folders of 7 bytes each: their paths pass PATH_MAX near the 580th.
  NestedFolders(top, 600, {0, 1, 100, 300, 400, 599}, "f.json", good);
  std::string first_too_long = top;
  for (int i = 0; first_too_long.size() < PATH_MAX; ++i) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "d%05d", i);
    first_too_long += std::string(i ? "/" : "") + folder;
  }
  const std::string locked = TestDir() + "locked/";
  ASSERT_EQ(chmod(TestDir().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  std::ofstream(locked + "a.json") << good;
  NestedFolders(locked, 3, {2}, "b.json", good);
  ASSERT_EQ(chmod((locked + "d00000/d00001").c_str(), 0), 0);
  const std::string shut = locked + "d00000/d00001";
  struct Case {
    std::string folder;
    std::string out;
  } cases[] = {
      {top, "FAIL " + first_too_long + ": not run: " + first_too_long +
                ": cannot be read: File name too long\n5 passed, 1 failed\n"},
      {locked,
       "FAIL " + shut + ": not run: " + shut + ": the folder cannot be read: Permission denied\n1 passed, 1 failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const Output run = LucompatUnprivileged({"check", c.folder, "-q"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  chmod(shut.c_str(), 0755);
  // The test's folder is removed by a walk that takes paths of any length.
  EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
}

// With no descriptor to spare, the walk still lists every file (it holds
// one folder open at a time), and each case that cannot start fails with
// the reason.
TEST(HostileOptions, NoDescriptorLeftIsAFailedCase) {
  if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own";
  const std::string good = ReadFile(Source("examples/exportable.json"));
  const std::string dir = TestDir() + "few/";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  NestedFolders(dir, 3, {2}, "x.json", good);
  std::ofstream(dir + "y.json") << good;
  const std::string x = dir + "d00000/d00001/x.json", y = dir + "y.json";
  const std::string reason = ": not run: cannot start a process: Too many open files\n";
  // Three standard descriptors and the folder being read: no room for the
  // pipe a case reports through.
  const Output run = LucompatWithOpenFiles(4, {"check", dir, "-q"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "FAIL " + x + reason + "FAIL " + y + reason + "0 passed, 2 failed\n");
  EXPECT_EQ(ReadFile(x), good);
}

}  // namespace
}  // namespace lucompat_tool_test
