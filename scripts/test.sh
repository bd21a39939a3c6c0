#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: g++ debug,
# clang++ debug, clang++ with AddressSanitizer and UndefinedBehaviorSanitizer,
# the engine as a Windows DLL with its suites under Wine, and the engine as a
# DLL in the Microsoft C++ ABI with its checks and its runs under Wine; then
# fuzzes. Ends with the tests that failed, each with its preset, then one line:
# the tests and fuzz targets passed and failed; the time the run took before them.
set -uo pipefail
cd "$(dirname "$0")/.."
presets=${LUCOMPAT_PRESETS:-dev clang asan windows-mingw windows-msvc}
echo "scripts/test.sh: the presets $presets, then ${FUZZ_SECONDS:-60} s of fuzzing for each fuzz target;" \
  "about 22 minutes in all from a fresh clone on 15 cores shared with other builds, less with the build folders of" \
  "an earlier run"
bash scripts/deps.sh tests || exit 2
started=$SECONDS
passed=0
failed=0
failures=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in $presets; do
  echo "== $preset"
  cmake --workflow --preset "$preset" 2>&1 | tee "$log"
  # CTest's own count and the names it lists under "The following tests
  # FAILED:"; a preset that did not get to its tests counts as one failure.
  summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    while IFS= read -r name; do
      failures+=("$preset: $name")
    done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]\+[0-9]\+ - \(.*\)$/\1/p' "$log")
  else
    failed=$((failed + 1))
    failures+=("$preset: the preset did not get to its tests (configure or build failed; see above)")
  fi
done
echo "== fuzz (the loader and the engine: corpus replay, then ${FUZZ_SECONDS:-60} s of fuzzing each)"
if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target session_fuzz engine_fuzz; then
  for target in session engine; do
    if bash scripts/fuzz.sh build/fuzz "$target"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      failures+=("fuzz: $target")
    fi
  done
else
  failed=$((failed + 2))
  failures+=("fuzz: the fuzz targets did not build (see above)")
fi
elapsed=$((SECONDS - started))
echo "== the run took $((elapsed / 60)) min $((elapsed % 60)) s"
if ((${#failures[@]})); then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
