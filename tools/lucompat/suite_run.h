// Runs a suite of session files, each in a process of its own, several at
// once, and reports every file and the count.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "suite.h"
#include "summary_writer.h"

namespace lucompat::cli {

struct SuiteOptions {
  unsigned jobs = 1;
  /// JUnit XML report to write; empty: none.
  std::string junit;
  /// The suite's page to write; empty: none. Each file's own page goes into
  /// the folder `pages` (PagePath), which RunSuite makes.
  std::string html;
  std::string pages;
  /// Only the files whose path one of these -k expressions matches
  /// (PathFilter); empty: every file.
  std::vector<std::string> patterns;
  /// Stops at the first failure (-x): no file starts after it.
  bool exitfirst = false;
  /// Only the files that failed in the last run of the same suite, when it
  /// recorded any (LastFailed).
  bool last_failed = false;
  /// The paths the suite was given, which name it in the cache.
  std::vector<std::string> suite;
  /// JSON Lines on standard output instead of the lines: each file's report,
  /// then the summary.
  bool json = false;
  /// Lines for the failures only.
  bool quiet = false;
  /// The number of slowest files to list at the end; 0: none.
  std::size_t durations = 0;
  /// Writes each file's outcome into its "expect".
  bool update_expect = false;
  /// Seconds a file's check may take before its process is killed and the
  /// case fails.
  double timeout = 300;
  Colours colours;
  /// Checks one file; runs in the child process.
  std::function<CaseResult(const std::string& file, std::size_t index)> run;
};

/// A case of a suite: a file to check, or a path that fails without being
/// opened, with the reason (a folder that cannot be listed, a FIFO, a device).
struct SuiteFile {
  std::string path;
  std::string problem;  // empty: the file is checked
};

/// The cases a suite runs: each path given, and for a folder every *.json
/// below it, in the order of their paths, every folder below it that cannot
/// be listed and every *.json that is not a regular file being a case that
/// fails. Sets `error` when a folder holds no case at all.
std::vector<SuiteFile> SuiteFiles(const std::vector<std::string>& paths, std::string& error);

/// Where the page of the `index`-th file of a suite goes inside `pages`.
std::string PagePath(const std::string& pages, std::size_t index, const std::string& file);

/// Runs the cases SuiteFiles gave (those -k and --last-failed keep): prints
/// one line per file
/// in their order (with its warnings),
/// the slowest files, the failures again and the closing line;
/// on a terminal, shows progress on standard error. Returns 0 when every file
/// passed, 1 otherwise, 2 for a usage error or a report that cannot be
/// written.
int RunSuite(std::vector<SuiteFile> cases, const SuiteOptions& options);

}  // namespace lucompat::cli
