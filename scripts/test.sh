#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: g++ debug,
# clang++ debug, and clang++ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
for preset in ${LUCOMPAT_PRESETS:-dev clang asan}; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
echo "== fuzz (the loader and the engine: corpus replay, then ${FUZZ_SECONDS:-60} s of fuzzing each)"
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target session_fuzz engine_fuzz && bash scripts/fuzz.sh build/fuzz
