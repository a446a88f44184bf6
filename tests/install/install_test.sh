#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR
# 1. `cmake --install` into a scratch prefix: the files land where desktops look for them, the
#    desktop entry and the AppStream file validate, and the CLIs run from another folder.
# 2. The man pages and the bash completion name every option and command of the --help texts.
# 3. CPack's .deb: named orva-soft_<version>_amd64.deb, its dependencies named, its contents
#    the same layout, and the CLIs run from a root it is unpacked into with dpkg -x.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/orva-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
app_id=com.varne.OrvaSoft
version=$(sed -n 's/^project(orva-soft VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

layout=(
    bin/orva-soft bin/orva-cli bin/orva-vdrive
    share/orva-soft/Caption.ini share/orva-soft/Message.ini share/orva-soft/SysMessage.ini
    share/orva-soft/icons/scope.svg share/orva-soft/icons/para-list.svg
    share/orva-soft/help/ENG share/orva-soft/Data/Shipped_Cfg.sqlite
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/icons/hicolor/48x48/apps/$app_id.png
    share/icons/hicolor/256x256/apps/$app_id.png
    share/man/man1/orva-soft.1.gz share/man/man1/orva-cli.1.gz share/man/man1/orva-vdrive.1.gz
    share/bash-completion/completions/orva-cli
)
check_layout() {  # root prefix
    local f
    for f in "${layout[@]}"; do
        [ -e "$1/$2/$f" ] || fail "$2/$f missing below $1"
    done
}
run_clis() {  # bindir: --help from another folder, no settings of ours anywhere
    (cd / && env -i HOME="$scratch/home" PATH=/usr/bin:/bin "$1/orva-cli" --help) \
        >"$scratch/cli-help" || fail "$1/orva-cli --help"
    grep -q '^usage: orva-cli' "$scratch/cli-help" || fail "orva-cli --help: no usage"
    (cd / && env -i HOME="$scratch/home" PATH=/usr/bin:/bin "$1/orva-vdrive" --help) \
        >"$scratch/vdrive-help" || fail "$1/orva-vdrive --help"
    grep -q '^usage: orva-vdrive' "$scratch/vdrive-help" || fail "orva-vdrive --help: no usage"
}

# 1. cmake --install
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
check_layout "$prefix" .
run_clis "$prefix/bin"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$scratch/as.log" ||
    { cat "$scratch/as.log" >&2; fail "appstreamcli validate"; }
[ "$(head -c 4 "$prefix/share/icons/hicolor/48x48/apps/$app_id.png" | tail -c 3)" = PNG ] ||
    fail "48x48 icon is not a PNG"

# 2. Man pages and completion follow --help.
man_text() { zcat "$1" | sed 's/\\-/-/g'; }
man_text "$prefix/share/man/man1/orva-cli.1.gz" >"$scratch/cli.man"
man_text "$prefix/share/man/man1/orva-vdrive.1.gz" >"$scratch/vdrive.man"
completion=$prefix/share/bash-completion/completions/orva-cli
bash -n "$completion" || fail "completion: syntax"
for opt in $(grep -o -- '--[a-z][a-z-]*' "$scratch/cli-help" | sort -u); do
    grep -q -- "$opt" "$scratch/cli.man" || fail "orva-cli.1 lacks $opt"
    grep -q -- "$opt\b" "$completion" || fail "completion lacks $opt"
done
for cmd in $(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' "$scratch/cli-help") scope fft; do
    grep -q "^\.[A-Z]* .*\b$cmd\b" "$scratch/cli.man" || fail "orva-cli.1 lacks command $cmd"
    grep -q "commands=.*\b$cmd\b" "$completion" || fail "completion lacks command $cmd"
done
for opt in $(grep -o -- '--[a-z][a-z-]*' "$scratch/vdrive-help" | sort -u); do
    grep -q -- "$opt" "$scratch/vdrive.man" || fail "orva-vdrive.1 lacks $opt"
done
for page in orva-soft orva-cli orva-vdrive; do
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# 3. The Debian package.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$scratch/pkg/orva-soft_${version}_amd64.deb
[ -f "$deb" ] || { ls "$scratch/pkg" >&2; fail "no $(basename "$deb")"; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libsqlite3-0 libfftw3-single3 qt6-qpa-plugins; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
root=$scratch/root
dpkg -x "$deb" "$root"
check_layout "$root" usr
run_clis "$root/usr/bin"
echo "ok: $(basename "$deb"), $(dpkg-deb -c "$deb" | wc -l) entries, Depends: $depends"
