// --update-expect on files made to hurt it: a byte-order mark, hard links,
// another owner, read-only files and folders, an option that overrides the
// file, a file edited or replaced by a FIFO while the suite runs, and an
// interrupt. Each row ends with an exact status and lines, every file the
// update must not touch as it was, and every file it rewrites whole, with its
// inode, owner and mode where it has links or another owner.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace lucompat_tool_test {
namespace {

// need_save.json, refused for its unsaved frame, and the same file
// expecting the export to be allowed.
const std::string& Refused() {
  // Read once, on the first call, and kept to the end of the program, so the reference stays valid
  // however long a caller holds it.
  static const std::string bytes = ReadFile(Source("examples/need_save.json"));
  return bytes;
}
std::string Stale() {
  // A copy, so the replacement below leaves the shared bytes of Refused() as they were.
  std::string bytes = Refused();
  const std::string now = R"("expect": {"key": "ErrorMsg.NeedSave", "status": 1})";
  // The text must stand in the example exactly so, spaces included. If it does not, find gives
  // npos and replace throws std::out_of_range, so no test goes on with bytes that were not made
  // stale.
  bytes.replace(bytes.find(now), now.size(), R"("expect": {"key": "No_Err", "status": 0})");
  return bytes;
}
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// The line of a case that ran Stale().
std::string FailLine(const std::string& file) {
  // One text serves every row, since each file that fails here ran the same bytes; the file's name
  // is all that differs.
  return "FAIL " + file +
         ": unexpected: refused (ErrorMsg.NeedSave): Bike > Frame1 > Frame (unsaved, status modified); expected key "
         "\"No_Err\", status 0; got key \"ErrorMsg.NeedSave\", status 1\n";
}
// After an update, the files that still fail are listed again below "failed:", each line indented
// by two spaces.
std::string FailedAgain(const std::string& file) { return "  " + FailLine(file); }
const std::string kChange = ": key \"No_Err\" → \"ErrorMsg.NeedSave\", status 0 → 1\n";

// Opening truncates an existing file in place, so its inode, owner and mode stay. The temporary
// stream is closed at the end of the statement, so the bytes are there for whatever runs next.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Follows symbolic links, so the row about a link calls lstat itself. EXPECT is used because
// gtest's ASSERT cannot return from a function that gives a value; after a failure the caller gets
// zeros.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// Stale() differs from Refused() in its expectation alone, so a correct update must give back
// Refused() byte for byte. That one comparison shows both that the expectation was rewritten and
// that nothing else in the file moved.
TEST(HostileUpdates, EachFileIsUpdatedWholeOrNamed) {
  struct Case {
    const char* name;
    // Makes the files in `dir` (ends in '/'), returns the arguments after
    // "check".
    std::function<std::vector<std::string>(const std::string& dir)> prepare;
    bool unprivileged;
    int status;
    // Functions rather than strings, because the lines name paths in a folder that is not known
    // until the row runs.
    std::function<std::string(const std::string& dir)> out, err;
    // Checks the files afterwards.
    std::function<void(const std::string& dir)> after;
  } cases[] = {
      {"a byte-order mark is kept, and the file now passes",
       [](const std::string& dir) {
         Write(dir + "bom.json", kByteOrderMark + Stale());
         return std::vector<std::string>{dir};
       },
       false, 0,
       [](const std::string& dir) {
         // The FAIL line tells of the run before the update, while the count at the end tells of
         // the state after it: one FAIL line, yet 1 passed and status 0.
         return FailLine(dir + "bom.json") + "updated:\n  " + dir + "bom.json" + kChange + "1 passed, 0 failed\n";
       },
       [](const std::string&) { return "lucompat: updated the expectation of 1 file\n"; },
       [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "bom.json"), kByteOrderMark + Refused()); }},
      {"a hard link stays one: both names hold the update",
       [](const std::string& dir) {
         Write(dir + "real.json", Stale());
         EXPECT_EQ(link((dir + "real.json").c_str(), (dir + "hard.json").c_str()), 0);
         return std::vector<std::string>{dir};
       },
       false, 0,
       [](const std::string& dir) {
         // hard.json is listed first, so it is the name the update is reported under, and
         // real.json is said to be the same file. Both count as passed, but stderr counts 1 file,
         // as there is one inode.
         return FailLine(dir + "hard.json") + FailLine(dir + "real.json") + "updated:\n  " + dir + "hard.json" +
                kChange + "  " + dir + "real.json: the same file as " + dir + "hard.json, updated with it\n" +
                "2 passed, 0 failed\n";
       },
       [](const std::string&) { return "lucompat: updated the expectation of 1 file\n"; },
       [](const std::string& dir) {
         // Had the update put a new file in place of one name, the other would still hold the
         // stale bytes, the inodes would differ and the link count would have dropped to 1.
         EXPECT_EQ(ReadFile(dir + "real.json"), Refused());
         EXPECT_EQ(StatOf(dir + "real.json").st_ino, StatOf(dir + "hard.json").st_ino);
         EXPECT_EQ(StatOf(dir + "real.json").st_nlink, 2u);
       }},
      {"a symbolic link stays one: the file it names holds the update",
       [](const std::string& dir) {
         EXPECT_EQ(mkdir((dir + "real").c_str(), 0755), 0);
         Write(dir + "real/target.txt", Stale());
         // The target is relative, so it is looked up from the link's own folder, not from the
         // directory the test runs in.
         EXPECT_EQ(symlink("real/target.txt", (dir + "link.json").c_str()), 0);
         return std::vector<std::string>{dir + "link.json"};
       },
       false, 0,
       [](const std::string& dir) {
         return FailLine(dir + "link.json") + "updated:\n  " + dir + "link.json" + kChange + "1 passed, 0 failed\n";
       },
       [](const std::string&) { return "lucompat: updated the expectation of 1 file\n"; },
       [](const std::string& dir) {
         EXPECT_EQ(ReadFile(dir + "real/target.txt"), Refused());
         struct stat info {};
         // stat would follow the link and report the regular file behind it; lstat tells whether
         // the link itself is still there.
         ASSERT_EQ(lstat((dir + "link.json").c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
       }},
      {"another owner's file keeps its owner and mode",
       [](const std::string& dir) {
         Write(dir + "nobody.json", Stale());
         // Giving a file to another owner takes privileges, so this row needs a test process that
         // has them.
         EXPECT_EQ(chown((dir + "nobody.json").c_str(), 65534, 65534), 0);
         EXPECT_EQ(chmod((dir + "nobody.json").c_str(), 0640), 0);
         return std::vector<std::string>{dir};
       },
       false, 0,
       [](const std::string& dir) {
         return FailLine(dir + "nobody.json") + "updated:\n  " + dir + "nobody.json" + kChange +
                "1 passed, 0 failed\n";
       },
       [](const std::string&) { return "lucompat: updated the expectation of 1 file\n"; },
       [](const std::string& dir) {
         EXPECT_EQ(ReadFile(dir + "nobody.json"), Refused());
         const struct stat info = StatOf(dir + "nobody.json");
         EXPECT_EQ(info.st_uid, 65534u);
         EXPECT_EQ(info.st_gid, 65534u);
         // The mask drops the file type bits and keeps the permissions with the set-user-ID,
         // set-group-ID and sticky bits.
         EXPECT_EQ(info.st_mode & 07777, 0640u);
       }},
      {"a file of our own keeps its mode",
       [](const std::string& dir) {
         Write(dir + "own.json", Stale());
         // A mode that a newly created file is unlikely to get by chance: under the common umask
         // 022, 0666 becomes 0644, not 0604.
         EXPECT_EQ(chmod((dir + "own.json").c_str(), 0604), 0);
         return std::vector<std::string>{dir};
       },
       false, 0,
       [](const std::string& dir) {
         return FailLine(dir + "own.json") + "updated:\n  " + dir + "own.json" + kChange + "1 passed, 0 failed\n";
       },
       [](const std::string&) { return "lucompat: updated the expectation of 1 file\n"; },
       [](const std::string& dir) {
         EXPECT_EQ(ReadFile(dir + "own.json"), Refused());
         EXPECT_EQ(StatOf(dir + "own.json").st_mode & 07777, 0604u);
       }},
      {"read-only files and folders are named and fail the run",
       [](const std::string& dir) {
         EXPECT_EQ(mkdir((dir + "shut").c_str(), 0755), 0);
         Write(dir + "shut/a.json", Stale());
         Write(dir + "read_only.json", Stale());
         Write(dir + "writable.json", Stale());
         for (const char* name : {"shut", "shut/a.json", "read_only.json", "writable.json"})
           EXPECT_EQ(chown((dir + name).c_str(), 65534, 65534), 0);
         EXPECT_EQ(chmod((dir + "read_only.json").c_str(), 0444), 0);
         // a.json keeps its own write bit; it is its folder that takes no new or renamed entries.
         // The row thus holds two different refusals, one by the file's mode and one by the
         // folder's.
         EXPECT_EQ(chmod((dir + "shut").c_str(), 0555), 0);
         return std::vector<std::string>{dir};
       },
       true, 2,
       [](const std::string& dir) {
         // The one file that could be written is updated all the same. The run ends with status 2,
         // not 1, because a write failed.
         return FailLine(dir + "read_only.json") + FailLine(dir + "shut/a.json") + FailLine(dir + "writable.json") +
                "updated:\n  " + dir + "writable.json" + kChange + "failed:\n" + FailedAgain(dir + "read_only.json") +
                FailedAgain(dir + "shut/a.json") + "1 passed, 2 failed\n";
       },
       [](const std::string& dir) {
         return "lucompat: cannot write " + dir + "read_only.json: Permission denied\nlucompat: cannot write " + dir +
                "shut/a.json: Permission denied\nlucompat: updated the expectation of 1 file\n";
       },
       [](const std::string& dir) {
         EXPECT_EQ(ReadFile(dir + "read_only.json"), Stale());
         EXPECT_EQ(ReadFile(dir + "shut/a.json"), Stale());
         EXPECT_EQ(ReadFile(dir + "writable.json"), Refused());
         chmod((dir + "shut").c_str(), 0755);
       }},
      {"--entry is refused",
       [](const std::string& dir) {
         Write(dir + "a.json", Stale());
         return std::vector<std::string>{dir, "--entry", "ids"};
       },
       false, 2, [](const std::string&) { return ""; },
       [](const std::string&) {
         // The refusal comes before any case is run: stdout is empty, with no FAIL line and no
         // count.
         return "lucompat: --update-expect writes what each file's own run gives; --entry would run another\n";
       },
       [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "a.json"), Stale()); }},
      {"--rep-only is refused",
       [](const std::string& dir) {
         Write(dir + "a.json", Stale());
         return std::vector<std::string>{dir + "a.json", "--rep-only"};
       },
       false, 2, [](const std::string&) { return ""; },
       [](const std::string&) {
         return "lucompat: --update-expect writes what each file's own run gives; --rep-only would run another\n";
       },
       [](const std::string& dir) { EXPECT_EQ(ReadFile(dir + "a.json"), Stale()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a path that does not exist yet, since mkdir fails on an existing folder and
    // the ASSERT would then end the whole test, not just the row.
    const std::string dir = TempPath("suite") + "/";
    // Lets a process under another user pass through the test's folder to reach the suite in it.
    ASSERT_EQ(chmod(TestDir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (c.unprivileged) {
      // The suite's folder gets the same owner as the files in it, so that writable.json can be
      // updated there while the folder "shut" refuses.
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> args = {"check"};
    // prepare makes the files as well as the arguments, so it has to run before the tool is
    // started.
    for (const std::string& a : c.prepare(dir)) args.push_back(a);
    args.push_back("--update-expect");
    const Output run = c.unprivileged ? LucompatUnprivileged(args) : Lucompat(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out(dir));
    EXPECT_EQ(run.err, c.err(dir));
    c.after(dir);
  }
}

// Waits up to twenty seconds for `done`.
bool Soon(const std::function<bool()>& done) {
  // 2,000 rounds of 10,000 microseconds make the twenty seconds; the time spent in `done` comes on
  // top. A condition that already holds returns without sleeping.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

// A file changed after its case ran, while a later case still runs, is
// named and left as it now is. The later case is held: its page is a FIFO,
// which its check waits to write until the test reads it.
TEST(HostileUpdates, AFileChangedAfterItsRunIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string left;  // what a.json holds afterwards; "" for a FIFO
  } cases[] = {
      {"edited", [](const std::string& path) { Write(path, Stale() + " "); }, Stale() + " "},
      {"replaced by a FIFO",
       [](const std::string& path) {
         // The name has to be free first, as mkfifo fails on a path that exists.
         EXPECT_EQ(unlink(path.c_str()), 0);
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempPath("suite") + "/";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    Write(dir + "a.json", Stale());
    Write(dir + "b.json", Stale());
    const std::string page = TempPath("suite.html");
    // The folder of the pages is made ahead of the run so that a FIFO can wait in it under the
    // name b.json's page will get: the case's place in the suite, counted from 1, then the file's
    // name.
    ASSERT_EQ(mkdir((page + ".files").c_str(), 0755), 0);
    const std::string held = page + ".files/2-b.json.html";
    ASSERT_EQ(mkfifo(held.c_str(), 0644), 0);
    // With one job at a time, b.json starts after a.json has ended. More jobs could run both at
    // once, and the change below might then come before a.json was checked.
    const Running running = StartLucompat({"check", dir, "-j", "1", "--html", page, "--update-expect"});
    // The page of a.json is the sign that its check has read the file. A change made sooner could
    // become the very input that the case runs on.
    ASSERT_TRUE(Soon([&] { return access((page + ".files/1-a.json.html").c_str(), F_OK) == 0; }));
    c.change(dir + "a.json");
    ReadFile(held);  // lets b.json's case end
    const Output run = WaitFor(running);
    // Status 1, not 2: a file that changed counts as a failed case, not as a failed write.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, FailLine(dir + "a.json") + FailLine(dir + "b.json") + "updated:\n  " + dir + "b.json" +
                           kChange + "failed:\n" + FailedAgain(dir + "a.json") + "1 passed, 1 failed\n");
    EXPECT_EQ(run.err, "lucompat: " + dir +
                           "a.json: not updated: it changed after it was checked\nlucompat: updated the expectation "
                           "of 1 file\nlucompat: wrote " +
                           page + "\n");
    EXPECT_EQ(ReadFile(dir + "b.json"), Refused());
    // A FIFO must not go to ReadFile here: with no writer left, opening it for reading would block
    // and the test would hang.
    if (c.left.empty()) {
      EXPECT_TRUE(S_ISFIFO(StatOf(dir + "a.json").st_mode));
    } else {
      EXPECT_EQ(ReadFile(dir + "a.json"), c.left);
    }
  }
}

// An interrupt after the update says which files it updated. The run is
// held where it writes its JUnit report, a FIFO, once both are rewritten
// and counted.
TEST(HostileUpdates, AnInterruptNamesTheFilesUpdated) {
  const std::string dir = TempPath("suite") + "/";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  Write(dir + "a.json", Stale());
  Write(dir + "b.json", Stale());
  // This file already expects what its run gives, so it needs no update: it is missing from the
  // count of 2 and from the names after the interrupt.
  Write(dir + "c.json", Refused());
  const std::string junit = TempPath("junit.xml");
  ASSERT_EQ(mkfifo(junit.c_str(), 0644), 0);
  // Nothing opens the FIFO for reading, so the run blocks when it opens its report for writing,
  // and the signal finds it there.
  const Running running = StartLucompat({"check", dir, "--junit", junit, "--update-expect"});
  // The count comes once every file is written, before the JUnit report.
  const std::string counted = "lucompat: updated the expectation of 2 files\n";
  // The whole of stderr is compared, so a line written halfway keeps the wait going, and an
  // unexpected message before it makes the wait fail.
  ASSERT_TRUE(Soon([&] { return ReadFile(running.err_path) == counted; }));
  // Read before the signal is sent, which shows that the files were complete by then and not
  // finished on the way out.
  EXPECT_EQ(ReadFile(dir + "a.json"), Refused());
  EXPECT_EQ(ReadFile(dir + "b.json"), Refused());
  kill(running.pid, SIGINT);
  const Output run = WaitFor(running);
  // 128 plus 2, the number of SIGINT: the status a shell gives for a command ended by that signal.
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, counted + "lucompat: interrupted after updating the expectation of 2 files: " + dir +
                         "a.json, " + dir + "b.json\n");
  EXPECT_EQ(ReadFile(dir + "c.json"), Refused());
  // The interrupted run must leave the report's path as it was, neither removed nor replaced by a
  // regular file.
  EXPECT_TRUE(S_ISFIFO(StatOf(junit).st_mode));
}

}  // namespace
}  // namespace lucompat_tool_test
