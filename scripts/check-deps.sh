#!/usr/bin/env bash
# Checks that every program and Python module the build, tests and scripts call is usable, and
# names the Debian package to install when one is not. A package that is installed can still
# lack what a test imports (a "recommends" left out), so this tries the import itself.
set -euo pipefail

# kind  name                                   package
needs=(
    "prog  cmake                                 cmake"
    "prog  ninja                                 ninja-build"
    "prog  pkg-config                            pkg-config"
    "prog  git                                   git"
    "prog  clang++                               clang"
    "prog  clang-format-19                       clang-format-19"
    "prog  clang-tidy                            clang-tidy"
    "prog  xvfb-run                              xvfb"
    "prog  xauth                                 xauth"
    "prog  /usr/bin/python3                      python3"
    "prog  pdftoppm                              poppler-utils"
    "prog  pdftotext                             poppler-utils"
    "prog  pdfimages                             poppler-utils"
    "prog  cpack                                 cmake"
    "prog  dpkg-shlibdeps                        dpkg-dev"
    "prog  desktop-file-validate                 desktop-file-utils"
    "prog  appstreamcli                          appstream"
    "prog  lintian                               lintian"
    "prog  dpkg-deb                              dpkg"
    "prog  groff                                 groff-base"
    "prog  zcat                                  gzip"
    "prog  chrt                                  util-linux"
    "prog  /usr/bin/socat                        socat"
    "file  /usr/lib/x86_64-linux-gnu/qt6/plugins/iconengines/libqsvgicon.so  libqt6svg6"
    "file  /usr/share/qt6/translations/qtbase_zh_CN.qm  qt6-translations-l10n"
    "prog  fc-list                               fontconfig"
    "font  NotoSansCJK                           fonts-noto-cjk"
    "py    serial                                python3-serial"
    "py    serial.rfc2217                        python3-serial"
    "py    serial_asyncio                        python3-serial-asyncio"
    "py    pymodbus.client                       python3-pymodbus"
    "py    pymodbus.framer.ascii_framer          python3-pymodbus"
    "py    pymodbus.datastore                    python3-pymodbus"
    "py    openpyxl                              python3-openpyxl"
    "py    csv                                   python3"
)

missing=()
for line in "${needs[@]}"; do
    read -r kind name pkg <<<"$line"
    case "$kind" in
    prog) command -v "$name" >/dev/null 2>&1 || missing+=("$pkg (program $name)") ;;
    py) /usr/bin/python3 -c "import $name" >/dev/null 2>&1 || missing+=("$pkg (Python module $name)") ;;
    file) [ -e "$name" ] || missing+=("$pkg (file $name)") ;;
    font) fc-list | grep "$name" >/dev/null || missing+=("$pkg (font $name)") ;;
    esac
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing what the build and tests use; install these Debian packages:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
