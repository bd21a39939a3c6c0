#!/usr/bin/env bash
# Installs what building and running lucompat needs when it is missing (not
# what only the tests need), builds lucompat alone and checks the bundled
# sample session (or the session file given as the first argument): the
# culprits and the hand-off, the verdict last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh demo
# A build of its own, without the tests and the benchmarks, whose libraries
# the demo does not install.
cmake --preset release -B build/demo -DLUCOMPAT_BUILD_TESTS=OFF -DLUCOMPAT_BUILD_BENCH=OFF >/dev/null
cmake --build build/demo --target lucompat
session=${1:-examples/exportable.json}
echo "\$ lucompat check $session --handoff --why"
status=0
report=$(build/demo/tools/lucompat/lucompat check "$session" --handoff --why) || status=$?
printf '%s\n' "$report"
# The verdict is the report's first line; it closes the demo, where it is read.
echo "verdict: ${report%%$'\n'*} (exit status $status)"
exit "$status"
