#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: g++ debug,
# clang++ debug, clang++ with AddressSanitizer and UndefinedBehaviorSanitizer,
# the engine as a Windows DLL with its suites under Wine, and the engine as a
# DLL in the Microsoft C++ ABI with its checks; then fuzzes. Ends with one line: the tests and fuzz targets passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."
echo "scripts/test.sh: the presets ${LUCOMPAT_PRESETS:-dev clang asan windows-mingw windows-msvc}, then ${FUZZ_SECONDS:-60} s of fuzzing for each fuzz target;" \
  "about 8 minutes in all on 15 cores"
bash scripts/deps.sh || exit 2
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in ${LUCOMPAT_PRESETS:-dev clang asan windows-mingw windows-msvc}; do
  echo "== $preset"
  cmake --workflow --preset "$preset" 2>&1 | tee "$log"
  # CTest's own count; a preset that did not get to its tests counts as one failure.
  summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
  fi
done
echo "== fuzz (the loader and the engine: corpus replay, then ${FUZZ_SECONDS:-60} s of fuzzing each)"
if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target session_fuzz engine_fuzz &&
  bash scripts/fuzz.sh build/fuzz; then
  passed=$((passed + 2))
else
  failed=$((failed + 2))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
