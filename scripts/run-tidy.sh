#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: bugprone and performance checks) over the program's sources in
# src/, using a build's compile_commands.json. Fails on any finding.
#   scripts/run-tidy.sh [BUILD_DIR] [FILE...]     (default build/, every .cpp under src/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "clang-tidy is missing: sudo apt-get install -y clang-tidy" >&2
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: configure first (cmake --preset default)" >&2
    exit 1
fi
if [ $# -gt 0 ]; then
    files=("$@")
else
    # Sources the build compiles (generated files and Qt's moc output left out).
    mapfile -t files < <(git ls-files 'src/*.cpp')
fi
jobs=$(nproc)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
printf '%s\0' "${files[@]}" |
    xargs -0 -n 4 -P "$jobs" "$tidy" -p "$build" --quiet 2>/dev/null >"$report" || true
if grep -qE ': (warning|error):' "$report"; then
    grep -E ': (warning|error):' "$report" | sort -u >&2
    echo "clang-tidy: $(grep -cE ': (warning|error):' "$report") finding(s)" >&2
    exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"
