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
bash scripts/deps.sh tests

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

# Three repetitions of half a second of runs per case, the cases and their
# repetitions interleaved in a random order, so that a change of the machine's
# load during the run falls on a check and its floor alike; the ratios are
# taken from the medians, which a shared machine's noise moves less than one
# run.
"$build/bench/lucompat_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true \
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
  # validate writes the count with its digits grouped ("999,999 objects").
  objects=$("$build/tools/lucompat/lucompat" validate "$session" | sed -n 's/.*(\([0-9,]*\) objects.*/\1/p' | tr -d ,)
  # Time and peak of `check --json` and of `check --html` on the file, the
  # median of three runs each, alternated.
  lucompat="$build/tools/lucompat/lucompat"
  page="$out/tool-1000000.html"
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$out/json-$run.time" "$lucompat" check --json "$session" >/dev/null || true
    rm -f "$page"
    /usr/bin/time -f "%e %M" -o "$out/html-$run.time" "$lucompat" check --html "$page" "$session" >/dev/null || true
  done
  median() { sort -n | sed -n 2p; }
  json_s=$(for r in 1 2 3; do tail -1 "$out/json-$r.time" | cut -d' ' -f1; done | median)
  peak_kib=$(for r in 1 2 3; do tail -1 "$out/json-$r.time" | cut -d' ' -f2; done | median)
  html_s=$(for r in 1 2 3; do tail -1 "$out/html-$r.time" | cut -d' ' -f1; done | median)
  html_kib=$(for r in 1 2 3; do tail -1 "$out/html-$r.time" | cut -d' ' -f2; done | median)
  page_bytes=$(stat -c %s "$page" 2>/dev/null || echo 0)
  rm -f "$page" "$out"/json-*.time "$out"/html-*.time
  engine=$(awk '/peak during the check/ {print $(NF-1); exit}' "$out/peak-memory.txt")
  awk -v kib="$peak_kib" -v n="$objects" -v engine="$engine" -v json_s="$json_s" -v html_s="$html_s" \
    -v html_kib="$html_kib" -v page="$page_bytes" 'BEGIN {
    tool = kib * 1024 / n
    printf "lucompat check --json, %d objects: %.2f s, peak %.1f MiB, %.1f bytes/component\n", n, json_s, kib / 1024, tool
    printf "lucompat check --html, %d objects: %.2f s, peak %.1f MiB, page %.1f MB\n", n, html_s, html_kib / 1024, page / 1e6
    printf "Target: tool peak per component / engine check peak per component (%.1f) %.2f  at most 1.50: %s\n",
      engine, tool / engine, (tool <= 1.5 * engine) ? "met" : "NOT met"
    html = html_kib * 1024 / n
    printf "Target: check --html peak per component (%.1f) / engine check peak per component %.2f  at most 2.00: %s\n",
      html, html / engine, (html <= 2.0 * engine) ? "met" : "NOT met"
    printf "Target: check --html / check --json at %d objects %.2f  at most 1.50: %s\n",
      n, html_s / json_s, (html_s <= 1.5 * json_s) ? "met" : "NOT met"
  }' | tee -a "$out/peak-memory.txt"
  # Where that peak comes from: the same steps in one process, phase by phase.
  "$build/bench/lucompat_bench" --tool-peak="$session" | tee -a "$out/peak-memory.txt"
  rm -f "$session"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
echo "results in $out"
