#!/usr/bin/env bash
# Builds lucompat_bench with the release preset, runs every benchmark family
# (then prints the ratios), and measures the peak memory of a
# 1,000,000-component editor check. Extra arguments go to the benchmark run,
# e.g. scripts/bench.sh --benchmark_filter=BM_BareWalk
#
# LUCOMPAT_BENCH_BUILD: build directory (default build/bench-release)
# LUCOMPAT_BENCH_PEAK=0: skip the peak-memory measurement
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${LUCOMPAT_BENCH_BUILD:-build/bench-release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target lucompat_bench
out="$build/bench-results"
mkdir -p "$out"

{
  echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
  echo "commit:  $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
} | tee "$out/machine.txt"

# Three repetitions of half a second of runs per case; the ratios are taken
# from the medians, which a shared machine's noise moves less than one run.
"$build/bench/lucompat_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/bench.json" --benchmark_out_format=json "$@" |
  tee "$out/bench.txt"

if [ "${LUCOMPAT_BENCH_PEAK:-1}" != 0 ]; then
  "$build/bench/lucompat_bench" --peak-memory=1000000 | tee "$out/peak-memory.txt"
  "$build/bench/lucompat_bench" --peak-memory=1000000 --shape=occurrence | tee -a "$out/peak-memory.txt"
fi
echo "results in $out"
