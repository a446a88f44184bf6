#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every file under src/ starts with the project's licence identifier, in the comment form of its
# kind (after a "#!" line where there is one):
#   scripts/spdx.sh           add the line to every file that lacks it
#   scripts/spdx.sh --check   list the files that lack it; exit 1 when there are any
# Tracked files and new files that git does not ignore are both looked at. A file of a kind the
# table below does not know is reported in both modes: add its comment form here.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly id='SPDX-License-Identifier: GPL-3.0-or-later'

# The licence line for a file, or nothing when its kind is unknown.
line_for() {
    case "$1" in
    *.cpp | *.cc | *.c | *.h | *.hpp) printf '// %s' "$id" ;;
    */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py | *.tsv) printf '# %s' "$id" ;;
    *.md | *.htm | *.html) printf '<!-- %s -->' "$id" ;;
    esac
}

# True when the file has its licence line first (second after a "#!" line).
has_line() {
    local file=$1 want=$2 first second
    {
        IFS= read -r first || true
        IFS= read -r second || true
    } <"$file"
    first=${first%$'\r'}
    second=${second%$'\r'}
    [ "$first" = "$want" ] && return 0
    [[ $first == '#!'* ]] && [ "$second" = "$want" ]
}

# Writes the licence line into the file through a temporary file beside it, keeping its mode.
add_line() {
    local file=$1 want=$2 tmp first
    tmp=$(mktemp "$file.spdx.XXXXXX")
    IFS= read -r first <"$file" || true
    if [[ $first == '#!'* ]]; then
        { printf '%s\n%s\n' "$first" "$want" && tail -n +2 "$file"; } >"$tmp"
    else
        { printf '%s\n' "$want" && cat "$file"; } >"$tmp"
    fi
    chmod --reference="$file" "$tmp"
    mv -f "$tmp" "$file"
}

check=false
case "${1:-}" in
--check) check=true ;;
"") ;;
*)
    sed -n '3,8p' "$0" >&2
    exit 2
    ;;
esac

mapfile -t files < <({
    git ls-files src
    git ls-files --others --exclude-standard src
} | sort -u)

missing=()
unknown=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue # deleted but not yet staged
    want=$(line_for "$f")
    if [ -z "$want" ]; then
        unknown+=("$f")
        continue
    fi
    has_line "$f" "$want" && continue
    if $check; then
        missing+=("$f")
    else
        add_line "$f" "$want"
        echo "added: $f"
    fi
done

status=0
if [ ${#unknown[@]} -ne 0 ]; then
    printf 'no licence comment form known for: %s\n' "${unknown[@]}" >&2
    echo "add the file's kind to line_for in scripts/spdx.sh" >&2
    status=1
fi
if [ ${#missing[@]} -ne 0 ]; then
    printf 'no licence line: %s\n' "${missing[@]}"
    echo "run scripts/spdx.sh" >&2
    status=1
fi
exit $status
