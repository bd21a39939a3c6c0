/*
 * Runs the lucompat binary as a child process for the tests and returns its exit status with what
 * it wrote to its two outputs. The launchers at the end fill in options and call Spawn, which
 * builds arguments and environment; Start then creates the process by one of three routes, and
 * Collect waits for it and reads the output files back. A run can also be left going and collected
 * later. The files lie in a directory that a test listener makes for each test and removes after
 * it, so a launch belongs inside a running test.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

// POSIX leaves this declaration to the program; Spawn reads it to pass the inherited variables on.
extern char** environ;

namespace lucompat_tool_test {

namespace {

// Every test writes into a directory of its own, made when the test starts
// and removed with all it holds when the test ends, whatever its outcome.
class TestDirectories : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    // mkdtemp replaces the six X's in place, which is why it gets the string's own buffer. If it
    // fails, `current` stays empty and TestDir() reports that when a test asks for the path.
    std::string pattern = ::testing::TempDir() + "lucompat_test_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) current = pattern + "/";
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (current.empty()) return;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // disturb the test run.
    std::error_code ignored;
    std::filesystem::remove_all(current, ignored);
    // An empty value marks the time between tests, which is what lets TestDir() detect a call from
    // outside one.
    current.clear();
  }
  std::string current;
};

TestDirectories& Directories() {
  // The static is initialised once, on the first call, so the listener is appended a single time.
  // The pointer is never deleted here because the list does that.
  static TestDirectories* directories = [] {
    auto* listener = new TestDirectories;  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
  }();
  return *directories;
}

// Registered before main runs the tests.
[[maybe_unused]] const bool kRegistered = (Directories(), true);

// A copy of lucompat and of the libraries it loads, in a folder every user
// may read, for runs as another user: the build tree may lie where that user
// cannot reach. Made at the first such run, removed as the tests end.
class ReachableCopy {
 public:
  ~ReachableCopy() {
    // Empty when no run as another user took place, so there is nothing to remove.
    if (_dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
  }
  const std::string& binary() {
    if (!_binary.empty()) return _binary;
    // Placed beside the tests' directories and not inside one, because the copy is reused by later
    // tests and has to outlive the one that made it.
    std::string pattern = ::testing::TempDir() + "lucompat_binary_XXXXXX";
    // mkdtemp makes the folder accessible to its owner alone, so the mode is widened before
    // another user can enter. On failure the returned name is empty and the next call tries again.
    if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) {
      ADD_FAILURE() << "no folder for a copy of lucompat: " << std::strerror(errno);
      return _binary;
    }
    // Set before the copying, so that the destructor also removes a copy that was left incomplete.
    _dir = pattern + "/";
    std::string files = std::string(LUCOMPAT_BINARY_LIBRARIES) + ":" + LUCOMPAT_BINARY;
    // Splits the list at its colons, with the binary as the last piece. For "a:b" the first pass
    // takes "a" and moves to 2; the second finds no colon, so min gives the size 3 and the piece
    // is "b"; `from` becomes 4 and the loop ends.
    for (std::size_t from = 0; from <= files.size();) {
      const std::size_t end = std::min(files.find(':', from), files.size());
      const std::filesystem::path file = files.substr(from, end - from);
      std::error_code ec;
      // All files land in one folder under their bare names. copy_file does not overwrite, so two
      // libraries with the same name are reported as an error.
      std::filesystem::copy_file(file, _dir + file.filename().string(), ec);
      if (ec) ADD_FAILURE() << "cannot copy " << file << ": " << ec.message();
      chmod((_dir + file.filename().string()).c_str(), 0755);
      from = end + 1;
    }
    _binary = _dir + std::filesystem::path(LUCOMPAT_BINARY).filename().string();
    return _binary;
  }
  /// The folder of the copies, for LD_LIBRARY_PATH (searched before the
  /// build tree the binary names).
  const std::string& dir() const { return _dir; }

 private:
  std::string _dir, _binary;
};

// Destroyed when the program exits, which is when the copy is removed.
ReachableCopy g_reachable;

}  // namespace

std::string TestDir() {
  const std::string& current = Directories().current;
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an empty
  // string.
  if (current.empty()) ADD_FAILURE() << "no temporary directory outside a test";
  return current;
}

std::string TempPath(const std::string& name) {
  // The counter runs on through the whole program, so the same name never gives the same path
  // twice: "1_stdout", then "2_stdout". Nothing is created here.
  static int counter = 0;
  return TestDir() + std::to_string(++counter) + "_" + name;
}

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  // GCC defines this macro, while Clang answers through __has_feature. That test sits in a nested
  // #if because a compiler without __has_feature could not parse it in the same condition.
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// An empty argument gives the source folder itself with a slash at the end.
std::string Source(const std::string& relative) { return std::string(LUCOMPAT_SOURCE_DIR) + "/" + relative; }

std::vector<std::string> ExampleFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(Source("examples")))
    if (entry.path().extension() == ".json") files.push_back(entry.path().string());
  // A directory iterator promises no order, so sorting makes the list the same on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string TempFile(const std::string& name, const std::string& bytes) {
  std::string path = TempPath(name);
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // process is started to read them.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

namespace {

// A limit on a resource of the process (setrlimit).
struct Limit {
  int resource;
  rlim_t value;
};

// Starts argv[0] with standard input on `in_path` and the two outputs on the
// files given, under `limit` when one is given.
pid_t Start(std::vector<char*>& argv, std::vector<char*>& envp, const std::string& in_path, const std::string& out_path,
            bool out_is_device, const std::string& err_path, std::optional<Limit> limit, const std::string& dir = "",
            bool unprivileged = false) {
  // A device or an existing file is neither created nor emptied, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int out_flags = out_is_device ? O_WRONLY | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  // This route returns before `limit` and `dir` are looked at, so neither can be combined with
  // `unprivileged`.
  if (unprivileged) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The files are opened while the child still has the tests' identity, because the test's
    // directory is closed to other users; the open descriptors stay usable after the switch.
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), out_flags, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The groups go first and the user last, since after setuid the process may no longer change
    // its groups. When the tests do not run as root the switch is skipped and the child keeps the
    // current user. A failed step ends as exit status 127.
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 ||
        (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)))
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    // Reached if execve fails. _exit skips the destructors of this copy of the test program; with
    // a plain exit, g_reachable would remove the folder that the parent still uses.
    _exit(127);
  }
  if (limit) {
    // fork, so that the limit is set in the child alone; it holds its three
    // standard descriptors and none the tests inherited.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The opened descriptors close at execve, while the copies that dup2 makes do not inherit that
    // flag and remain as the standard ones.
    const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(out_path.c_str(), out_flags | O_CLOEXEC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Soft and hard limit are equal, so the child cannot raise its own limit again.
    const rlimit value{limit->value, limit->value};
    // setrlimit comes last because a low limit on open files could make the opens before it fail.
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 || close_range(3, ~0u, 0) != 0 || setrlimit(limit->resource, &value) != 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), out_flags, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so relative input and output paths are resolved
  // in the tests' own folder, before the change of folder.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    return -1;
  }
  return pid;
}

// Runs lucompat with standard input read from `in_path` and standard output
// opened on `out_device` (a file when null); returns what it wrote there when
// it is a file.
struct SpawnOptions {
  // Applied on the route that forks for it; `dir` has no effect there.
  std::optional<Limit> limit;
  std::string in_path = "/dev/null";
  // When null, standard error goes to a temporary file and is returned.
  const char* err_device = nullptr;
  // Empty leaves the child in the tests' current folder.
  std::string dir;
  bool wait = true;
  bool unprivileged = false;
};

Output Collect(pid_t pid, const char* out_device, const std::string& out_path, const char* err_device,
               const std::string& err_path, bool signal_status = false) {
  Output run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) {
    // A child that was killed by a signal has no exit code; without `signal_status` the result
    // then keeps its initial status.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // The convention of shells: a child ended by signal 15 gives 143.
    if (signal_status && WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  }
  if (!out_device) {
    run.out = ReadFile(out_path);
    // The text is already in `run`, so the file is dropped at once. A device or a file named by
    // the caller is left alone.
    std::remove(out_path.c_str());
  }
  if (!err_device) {
    run.err = ReadFile(err_path);
    std::remove(err_path.c_str());
  }
  return run;
}

Output Spawn(const std::vector<std::string>& args, const std::vector<std::string>& given_env, const char* out_device,
             const SpawnOptions& options = {}, Running* started = nullptr) {
  // binary() has to run before dir() is used below, since it is the call that makes the copy and
  // sets its folder.
  const std::string binary = options.unprivileged ? g_reachable.binary() : LUCOMPAT_BINARY;
  std::vector<std::string> env = given_env;
  if (options.unprivileged) env.push_back("LD_LIBRARY_PATH=" + g_reachable.dir());
  const char* err_device = options.err_device;
  std::string out_path = out_device ? std::string(out_device) : TempPath("stdout");
  std::string err_path = err_device ? std::string(err_device) : TempPath("stderr");
  std::vector<std::string> argv_text = {binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_text, so they are taken after the last insertion:
  // growing the vector later could move the strings. The same holds for env_text and envp.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  // Inherited variables give way to those `env` sets; NO_COLOR is dropped.
  auto set_here = [&](const char* inherited) {
    // The name ends at the first '='. Given "TERM=xterm", an inherited "TERM=screen" is dropped,
    // while "TERMINFO=..." stays because the character after the name has to be '='.
    const std::string_view name(inherited, std::strcspn(inherited, "="));
    if (name == "NO_COLOR") return true;
    for (const std::string& e : env)
      if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') return true;
    return false;
  };
  // The state --last-failed keeps goes into the test's own directory unless
  // `env` says where (an empty value: the current folder's .lucompat-cache).
  bool cache_set = false;
  for (const std::string& e : env) cache_set = cache_set || e.rfind("LUCOMPAT_CACHE_DIR=", 0) == 0;
  // An inherited LUCOMPAT_CACHE_DIR is dropped even when the test does not set one, so a
  // developer's own cache cannot influence a result.
  for (char** e = environ; *e; ++e)
    if (!set_here(*e) && (cache_set || std::string_view(*e).rfind("LUCOMPAT_CACHE_DIR=", 0) != 0))
      env_text.emplace_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  if (!cache_set && !Directories().current.empty()) {
    // One that another user may write into too.
    std::string cache = TestDir() + "cache";
    if (options.unprivileged) {
      cache = TestDir() + "shared-cache";
      mkdir(cache.c_str(), 0777);
      // The mode given to mkdir is reduced by the umask, so it is set again explicitly.
      chmod(cache.c_str(), 0777);
    }
    env_text.push_back("LUCOMPAT_CACHE_DIR=" + cache);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = Start(argv, envp, options.in_path, out_path, out_device != nullptr, err_path, options.limit,
                          options.dir, options.unprivileged);
  // An empty result; where posix_spawn failed, Start has already recorded the failure.
  if (pid < 0) return {};
  // The caller takes over the process and its two files and has to pass them to WaitFor, which
  // reaps the one and removes the others.
  if (started) {
    *started = {pid, out_path, err_path};
    return {};
  }
  return Collect(pid, out_device, out_path, err_device, err_path);
}

}  // namespace

Output Lucompat(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return Spawn(args, env, nullptr);
}

Output LucompatWritingOver(const std::string& path, const std::vector<std::string>& args) {
  // The path is treated like a device: it must exist, it is not emptied, and old bytes beyond what
  // the run writes remain. `out` stays empty, so the caller reads the file itself.
  return Spawn(args, {}, path.c_str());
}

Output LucompatWithin(std::uint64_t address_space, const std::vector<std::string>& args) {
  SpawnOptions options;
  options.limit = Limit{RLIMIT_AS, static_cast<rlim_t>(address_space)};
  return Spawn(args, {}, nullptr, options);
}

Output LucompatWithOpenFiles(unsigned files, const std::vector<std::string>& args) {
  SpawnOptions options;
  // The limit includes the three standard descriptors, which are the ones left open at the start:
  // a limit of 10 leaves room for 7 more.
  options.limit = Limit{RLIMIT_NOFILE, static_cast<rlim_t>(files)};
  return Spawn(args, {}, nullptr, options);
}

Output LucompatWithInput(const std::vector<std::string>& args, const std::string& input) {
  SpawnOptions options;
  // A file and not a pipe, so the child sees an end of input without anybody having to feed it.
  options.in_path = TempFile("stdin", input);
  return Spawn(args, {}, nullptr, options);
}

Output LucompatReading(const std::string& path, const std::vector<std::string>& args) {
  SpawnOptions options;
  options.in_path = path;
  return Spawn(args, {}, nullptr, options);
}

Output LucompatIn(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  SpawnOptions options;
  options.dir = dir;
  return Spawn(args, env, nullptr, options);
}

Output LucompatUnprivileged(const std::vector<std::string>& args) {
  SpawnOptions options;
  options.unprivileged = true;
  return Spawn(args, {}, nullptr, options);
}

Running StartLucompat(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& in_path) {
  SpawnOptions options;
  options.in_path = in_path;
  Running running;
  // The returned Output is empty and ignored; what matters is written into `running`.
  Spawn(args, env, nullptr, options, &running);
  return running;
}

Output WaitFor(const Running& running) {
  if (running.pid < 0) return {};
  // Call it once for each started run, because it removes the output files. Signals are reported
  // as 128 plus their number, so a test can stop the process and see how it ended.
  return Collect(running.pid, nullptr, running.out_path, nullptr, running.err_path, true);
}

Output LucompatToDevice(const std::vector<std::string>& args, const std::string& device) {
  return Spawn(args, {}, device.c_str());
}

namespace {

// Runs lucompat with standard output (or, with `err`, standard error) on a
// pseudo-terminal and returns what the terminal received in `out` (or `err`).
Output OnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env, bool err) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The other side of the terminal cannot be opened until grantpt and unlockpt have succeeded.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return {};
  }
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  std::string slave = ptsname(master);
  // Held open here too, so that what the child wrote stays readable after it exits.
  int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
  // Spawn waits for the child before anything is read from the terminal, so the output has to fit
  // into the terminal's buffer; with more the child would block. The options are given by position
  // and follow the order of the fields.
  Output run = err ? Spawn(args, env, nullptr, SpawnOptions{std::nullopt, "/dev/null", slave.c_str(), "", true})
                   : Spawn(args, env, slave.c_str());
  // With `held` still open, a read on the drained terminal would wait for more instead of
  // reporting an end. Non-blocking, it returns -1 and the loop below stops.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  std::string& received = err ? run.err : run.out;
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  if (held >= 0) close(held);
  close(master);
  return run;
}

}  // namespace

Output LucompatOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return OnTerminal(args, env, false);
}

Output LucompatErrOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return OnTerminal(args, env, true);
}

// Makes texts with addresses comparable between runs by numbering the distinct values in order of
// appearance: "<0A1B2C3D> <00000000> <0A1B2C3D>" becomes "<P1> <00000000> <P1>".
std::string NumberPointers(const std::string& text) {
  static const std::regex pointer("<([0-9A-F]{8,16})>");
  std::map<std::string, int> numbers;
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), pointer);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string value = m[1].str();
    out.append(text, last, static_cast<std::size_t>(m.position(0)) - last);
    // A value of zeros alone stays as it is and uses up no number, so a null remains visible in
    // the expected text.
    if (value.find_first_not_of('0') == std::string::npos) {
      out += m.str(0);
    } else {
      // The size is read before the insertion, so the first value gets 1. emplace leaves an
      // existing entry untouched, which gives a repeated value its earlier number.
      auto [entry, added] = numbers.emplace(value, static_cast<int>(numbers.size()) + 1);
      out += "<P" + std::to_string(entry->second) + ">";
    }
    last = static_cast<std::size_t>(m.position(0) + m.length(0));
  }
  // Copies the text after the last match, or all of it when nothing matched.
  out.append(text, last, std::string::npos);
  return out;
}

// Builds a session whose root list names the same reference several times. SharedRoot(2, 1) gives
// R with the child I0, I0 as an instance of L, and the roots ["R", "R"].
std::string SharedRoot(int roots, int children) {
  std::string kids, instances, list;
  for (int i = 0; i < children; ++i) {
    const std::string id = "\"I" + std::to_string(i) + "\"";
    kids += (i ? ", " : "") + id;
    // Starts with a comma because the instances follow L in the object list; with no children the
    // text stays empty and the JSON is still valid.
    instances += ", " + id + ": {\"kind\": \"instance\", \"of\": \"L\"}";
  }
  for (int i = 0; i < roots; ++i) list += i ? ", \"R\"" : "\"R\"";
  return R"({"format": "lucompat-session/1", "objects": {"R": {"kind": "reference", "children": [)" + kids +
         "]}, \"L\": {\"kind\": \"reference\"}" + instances + "}, \"editor\": {\"roots\": [" + list + "]}}";
}

}  // namespace lucompat_tool_test
