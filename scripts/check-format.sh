#!/usr/bin/env bash
# Fails when a tracked C++ source is not in the tree's format (.clang-format). clang-format 19:
# the format's table alignment (AlignArrayOfStructures) crashes or garbles rows in version 14.
# Fix what it reports with: scripts/check-format.sh --fix
# It also fails when a file under src/ lacks its licence line (scripts/spdx.sh adds them).
set -euo pipefail
cd "$(dirname "$0")/.."
cf=$(command -v clang-format-19 || true)
if [ -z "$cf" ]; then
    echo "clang-format-19 is missing: sudo apt-get install -y clang-format-19" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    scripts/spdx.sh
    "$cf" -i "${files[@]}"
    exit 0
fi
spdx_ok=true
scripts/spdx.sh --check || spdx_ok=false
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! "$cf" --dry-run -Werror "${files[@]}" 2>"$report"; then
    grep -E '^[^ ].*: error:' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    echo "run scripts/check-format.sh --fix" >&2
    exit 1
fi
$spdx_ok
