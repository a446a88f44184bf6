#!/usr/bin/env bash
# Runs every fuzz target (fuzz/*_fuzz.cpp) for SECONDS each, outside CI.
#
#   scripts/fuzz-all.sh [-j N] SECONDS
#
# Builds the targets in the asan preset (build-asan/, clang, ASan + UBSan) if needed, then runs
# N targets at a time (1 by default). New corpus entries are kept in build-asan/fuzz/corpus-<name>/
# (the folder the smoke tests also use), so a later run starts where this one ended; the seeds in
# fuzz/corpus/<name>/ are only read. A crash leaves its input in build-asan/fuzz/crashes/<name>/
# and the run's log in build-asan/fuzz/logs/<name>.log. Add a crash input, once fixed, to
# fuzz/corpus/<name>/ so the smoke tests keep checking it.
#
# Prints one line per target: executions, executions per second, corpus size, and the result.
# Exit status 1 when any target found a crash, 2 on a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=1
if [ "${1:-}" = "-j" ]; then
    jobs=${2:-}
    shift 2 || true
fi
secs=${1:-}
if ! [[ "$secs" =~ ^[1-9][0-9]*$ ]] || ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || [ $# -ne 1 ]; then
    echo "usage: scripts/fuzz-all.sh [-j N] SECONDS   (seconds per target, N targets at a time)" >&2
    exit 2
fi

mapfile -t targets < <(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//')
out=build-asan/fuzz
mkdir -p "$out/logs"
if ! { [ -f build-asan/build.ninja ] || cmake --preset asan; } >"$out/logs/build.log" 2>&1 ||
    ! cmake --build --preset asan --target "${targets[@]}" -- -j2 >>"$out/logs/build.log" 2>&1; then
    tail -30 "$out/logs/build.log" >&2
    echo "building the fuzz targets failed: see $out/logs/build.log" >&2
    exit 1
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/.lsan-suppressions:print_suppressions=0}

run_one() {
    local t=$1 name=${1%_fuzz}
    local work=$out/corpus-$name crashes=$out/crashes/$name log=$out/logs/$name.log
    mkdir -p "$work" "$crashes"
    "$out/$t" -max_total_time="$secs" -print_final_stats=1 -artifact_prefix="$crashes/" \
        "$work" "fuzz/corpus/$name" >"$log" 2>&1 || true
}
export -f run_one
export out secs

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-22s %12s %10s %8s  %s\n' target executions execs/s corpus result
for t in "${targets[@]}"; do
    name=${t%_fuzz}
    log=$out/logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    corpus=$(find "$out/corpus-$name" -type f | wc -l)
    if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|Test unit written' "$log"; then
        result="CRASH: $(grep -m1 -oE 'Test unit written to .*' "$log" || echo "see $log")"
        status=1
    elif [ -z "$runs" ]; then
        result="did not finish: see $log"
        status=1
    else
        result=ok
    fi
    printf '%-22s %12s %10s %8s  %s\n' "$t" "${runs:--}" "${rate:--}" "$corpus" "$result"
done
exit $status
