#!/usr/bin/env bash
# Replays each fuzz target's corpus, then fuzzes it for a bounded time.
#   session  the session loader, builder and graph on any bytes (seeds: examples/)
#   engine   the engine on sessions drawn from the bytes (seeds: fuzz/corpus/engine/)
# Build the targets first:
#   cmake --preset fuzz && cmake --build --preset fuzz
# Usage: scripts/fuzz.sh [BUILD_DIR] [TARGET...]   (default build/fuzz, both targets)
# FUZZ_SECONDS sets each target's fuzzing time (default 60; 0 replays only);
# FUZZ_FORK=N fuzzes in N processes at once. A longer run of one target:
#   FUZZ_SECONDS=3600 FUZZ_FORK=4 scripts/fuzz.sh build/fuzz engine
# Inputs found are kept in BUILD_DIR/fuzz/corpus/TARGET and replayed next
# time; a failing input is written to BUILD_DIR/fuzz/ and replays with
#   BUILD_DIR/fuzz/TARGET_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(session engine)
seconds=${FUZZ_SECONDS:-60}
fork=${FUZZ_FORK:-0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
shopt -s nullglob

for name in "${targets[@]}"; do
  case "$name" in
    session) seed_dir=examples seeds=(examples/*.json) options=(-max_len=65536 -dict=fuzz/session.dict) ;;
    engine) seed_dir=fuzz/corpus/engine seeds=(fuzz/corpus/engine/*) options=(-max_len=4096) ;;
    *)
      echo "fuzz.sh: unknown target '$name' (session, engine)" >&2
      exit 2
      ;;
  esac
  target="$build/fuzz/${name}_fuzz"
  if [ ! -x "$target" ]; then
    echo "fuzz.sh: $target not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 2
  fi
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  if ((${#seeds[@]})); then
    echo "== $name: replaying ${#seeds[@]} seed inputs"
    "$target" -runs=0 "${seeds[@]}"
  fi
  found=("$corpus"/*)
  if ((${#found[@]})); then
    echo "== $name: replaying ${#found[@]} inputs found earlier"
    "$target" -runs=0 "$corpus"
  fi
  if [ "$seconds" -gt 0 ]; then
    echo "== $name: fuzzing for $seconds s"
    extra=()
    if [ "$fork" -gt 0 ]; then extra=(-fork="$fork"); fi
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${options[@]}" "${extra[@]}" \
      -artifact_prefix="$build/fuzz/${name}-" "$corpus" "$seed_dir"
  fi
done
