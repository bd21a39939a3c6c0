#!/usr/bin/env bash
# Builds lucompat_bench and lucompat with the release preset, runs every
# benchmark family (then prints every target with its figure and whether it is
# met), and measures the peak memory of a 1,000,000-component editor check and
# of the tool's check of a file of 1,000,000 objects, with the phases of that
# check (lucompat_bench --tool-peak). Extra arguments go to the
# benchmark run, e.g. scripts/bench.sh --benchmark_filter=BM_BareWalk
#
# LUCOMPAT_BENCH_BUILD: build directory (default build/bench-release)
# LUCOMPAT_BENCH_PEAK=0: skip the peak-memory measurement
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${LUCOMPAT_BENCH_BUILD:-build/bench-release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target lucompat_bench lucompat
out="$build/bench-results"
mkdir -p "$out"

{
  echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
  echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) at the start"
} | tee "$out/machine.txt"

# Three repetitions of half a second of runs per case; the ratios are taken
# from the medians, which a shared machine's noise moves less than one run.
"$build/bench/lucompat_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/bench.json" --benchmark_out_format=json "$@" |
  tee "$out/bench.txt"

if [ "${LUCOMPAT_BENCH_PEAK:-1}" != 0 ]; then
  "$build/bench/lucompat_bench" --peak-memory=1000000 | tee "$out/peak-memory.txt"
  "$build/bench/lucompat_bench" --peak-memory=1000000 --shape=occurrence | tee -a "$out/peak-memory.txt"

  # The tool end to end: `lucompat check --json` on a generated file of 10^6
  # objects (every one a component), trace channel off, its peak resident set
  # against the engine check's own figure per component above.
  session="$out/tool-1000000.json"
  "$build/tools/lucompat/lucompat" generate --fanout 8 --depth 64 --objects 1000000 --reps 0.1 -o "$session"
  sed -i '0,/"entry": "editor",/s//"entry": "editor", "host": {"trace": false},/' "$session"
  objects=$("$build/tools/lucompat/lucompat" validate "$session" | sed -n 's/.*(\([0-9]*\) objects.*/\1/p')
  peak_kib=$(/usr/bin/time -f %M "$build/tools/lucompat/lucompat" check --json "$session" 2>&1 >/dev/null | tail -1)
  engine=$(awk '/peak during the check/ {print $(NF-1); exit}' "$out/peak-memory.txt")
  awk -v kib="$peak_kib" -v n="$objects" -v engine="$engine" 'BEGIN {
    tool = kib * 1024 / n
    printf "lucompat check --json, %d objects: peak %.1f MiB, %.1f bytes/component\n", n, kib / 1024, tool
    printf "Target: tool peak per component / engine check peak per component (%.1f) %.2f  at most 2.00: %s\n",
      engine, tool / engine, (tool <= 2 * engine) ? "met" : "NOT met"
  }' | tee -a "$out/peak-memory.txt"
  # Where that peak comes from: the same steps in one process, phase by phase.
  "$build/bench/lucompat_bench" --tool-peak="$session" | tee -a "$out/peak-memory.txt"
  rm -f "$session"
fi
echo "results in $out"
