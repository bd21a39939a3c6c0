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
  Colours colours;
  /// Checks one file; runs in the child process.
  std::function<CaseResult(const std::string& file)> run;
};

/// The files a suite runs: each path given, and for a folder every *.json
/// file below it in the order of their paths. Sets `error` when a folder
/// holds none.
std::vector<std::string> SuiteFiles(const std::vector<std::string>& paths, std::string& error);

/// Prints one line per file in the order of SuiteFiles and the closing line;
/// on a terminal, shows progress on standard error. Returns 0 when every file
/// passed, 1 otherwise, 2 for a usage error or a report that cannot be
/// written.
int RunSuite(const std::vector<std::string>& paths, const SuiteOptions& options);

}  // namespace lucompat::cli
