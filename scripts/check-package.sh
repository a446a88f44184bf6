#!/usr/bin/env bash
# Builds the Debian package from the default preset's build (./setup.sh package) and checks it
# the way Debian does: lintian with errors and warnings failing the check, the installed
# AppStream file with appstreamcli (no network) naming the project's licence, and the desktop
# entry with desktop-file-validate. Run by .ci/run after the tests.
#   scripts/check-package.sh          build the package, then check it
#   scripts/check-package.sh FILE.deb check a package built before
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
    ./setup.sh package >&2
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
    deb=build/orva-soft_${version}_amd64.deb
fi
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 1; }

status=0
echo "== lintian $deb" >&2
# An override, if one is ever needed, goes into the package with a comment saying why.
if ! lintian --fail-on error,warning "$deb"; then
    echo "lintian found errors or warnings in $deb" >&2
    status=1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
metainfo=$root/usr/share/metainfo/com.varne.OrvaSoft.metainfo.xml
echo "== appstreamcli validate --no-net (installed metainfo)" >&2
if ! appstreamcli validate --no-net "$metainfo"; then
    status=1
fi
if ! grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo"; then
    echo "the installed metainfo does not name GPL-3.0-or-later" >&2
    status=1
fi
echo "== desktop-file-validate" >&2
desktop-file-validate "$root"/usr/share/applications/*.desktop || status=1
exit $status
