#!/usr/bin/env bash
# Set up, build and run Varne ORVA-Soft on Debian 12.
#
#   ./setup.sh run    install what is missing, build, start the program against a virtual drive
#   ./setup.sh test   install what is missing, build (normal, ASan+UBSan, TSan) and run every test
#   ./setup.sh build  install what is missing and build the normal preset only
#   ./setup.sh deps   install what is missing and check that every tool the tests use works
#   ./setup.sh package  install what is missing, build, and write build/orva-soft_<version>_amd64.deb
#
# ORVA_PRESETS="default asan tsan" chooses the presets that 'test' builds and runs.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

log() { printf '== %s\n' "$*" >&2; }

install_packages() {
    local missing=() pkg
    while read -r pkg; do
        pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < deps/debian-packages.txt
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        log "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

build() {
    local preset=$1
    log "configure and build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}

run_tests() {
    local preset=$1
    log "tests: $preset"
    ctest --preset "$preset" -j "$(nproc)"
}

cmd=${1:-build}
case "$cmd" in
deps)
    install_packages
    scripts/check-deps.sh
    ;;
build)
    install_packages
    build default
    ;;
test)
    install_packages
    scripts/check-deps.sh
    failed=()
    for p in ${ORVA_PRESETS:-default asan tsan}; do
        build "$p"
        run_tests "$p" || failed+=("$p")
    done
    if [ ${#failed[@]} -ne 0 ]; then
        log "tests failed in: ${failed[*]}"
        exit 1
    fi
    ;;
package)
    install_packages
    build default
    log "package"
    (cd build && cpack -G DEB)
    ;;
run)
    install_packages
    build default
    shift
    exec "$root/scripts/demo.sh" "$root/build" "$@"
    ;;
*)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
esac
