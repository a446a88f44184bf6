#!/usr/bin/env bash
# Runs every benchmark (build/bench/*_bench) and prints one table: figure, ours, reference,
# ratio (ours / reference) and target. bench/README.md says what each figure measures.
#
#   bench/run-all.sh [BUILD_DIR]      (default: build, the default preset)
#   ORVA_BENCH_RT=50 bench/run-all.sh (each benchmark under chrt -f 50: needs root)
#
# Builds the benchmarks first when BUILD_DIR is the default preset's. The raw results of each
# program are kept in BUILD_DIR/bench/results/<name>.json. Exit status 1 when a benchmark
# failed to run; a figure that misses its target is marked "MISSED" but does not fail the run
# (the machine may be busy: compare ratios measured in one run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ "$build" = build ]; then
    [ -f build/build.ninja ] || cmake --preset default >/dev/null
    cmake --build --preset default --target $(ls bench/*_bench.cpp | xargs -n1 basename | sed 's/\.cpp$//') >/dev/null
fi
results=$build/bench/results
mkdir -p "$results"
status=0
# Real-time scheduling for the benchmark programs only (not for the build above), so that a
# busy machine delays them less.
rt=()
if [ -n "${ORVA_BENCH_RT:-}" ]; then
    rt=(chrt -f "$ORVA_BENCH_RT")
fi
for exe in "$build"/bench/*_bench; do
    name=$(basename "$exe")
    echo "running $name ${rt[*]} ..." >&2
    if ! "${rt[@]}" "$exe" --benchmark_format=console --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json >"$results/$name.log" 2>&1; then
        echo "$name failed: see $results/$name.log" >&2
        status=1
    fi
done
python3 bench/table.py "$results" || status=1
exit $status
