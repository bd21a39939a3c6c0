#!/usr/bin/env bash
# Replays the seed corpus through the session-loader fuzz target, then fuzzes
# it for a bounded time. Build the target first:
#   cmake --preset fuzz && cmake --build --preset fuzz
# Usage: scripts/fuzz.sh [BUILD_DIR]   (default build/fuzz)
# FUZZ_SECONDS sets the fuzzing time (default 60; 0 replays only).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
target="$build/fuzz/session_fuzz"
seconds=${FUZZ_SECONDS:-60}
if [ ! -x "$target" ]; then
  echo "fuzz.sh: $target not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
  exit 2
fi
corpus="$build/fuzz/corpus"
mkdir -p "$corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== replaying the seed corpus"
"$target" -runs=0 examples/*.json
shopt -s nullglob
found=("$corpus"/*)
if ((${#found[@]})); then
  echo "== replaying ${#found[@]} inputs found earlier"
  "$target" -runs=0 "$corpus"
fi
if [ "$seconds" -gt 0 ]; then
  echo "== fuzzing for $seconds s"
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/session.dict -artifact_prefix="$build/fuzz/" "$corpus" examples
fi
