#!/usr/bin/env bash
# Starts Varne ORVA-Soft against a virtual ORVA-B drive.
#
# The drive (orva-vdrive) runs on a pseudo-terminal that is mapped to COM1 in a ready
# portable folder (ORVA_HOME=<build>/demo-home): the settings dialog that opens first shows
# COM1, station 1, 9600 baud, ASCII and the ORVA-B entry; OK puts the program on-line.
# Without a display the program runs under xvfb-run (nothing to see, but it runs).
set -euo pipefail
build=${1:-build}
[ $# -gt 0 ] && shift  # the rest goes to orva-soft
build=$(cd "$build" && pwd)
home=$build/demo-home
mkdir -p "$home"
export ORVA_HOME=$home
link=$ORVA_HOME/ttyORVA-B

# The shipped texts and help pages: with ORVA_HOME set the program reads them from there.
cp -r "$build/share/orva-soft/." "$ORVA_HOME/"

vdrive_out=$ORVA_HOME/vdrive.out
rm -f "$link"
# The drive's input terminals: `echo 1 > demo-home/di.txt` closes DI1 (servo on), so the
# virtual motor turns at P1-09 (100 rpm) and the scope's traces move; `echo 0` opens it again.
di_file=$ORVA_HOME/di.txt
echo 0 >"$di_file"
"$build/src/vdrive/orva-vdrive" --family B --station 1 --baud-index 1 --protocol-index 0 \
    --di-file "$di_file" --link "$link" >"$vdrive_out" &
vdrive=$!
trap 'kill $vdrive 2>/dev/null; wait $vdrive 2>/dev/null || true' EXIT
for _ in $(seq 200); do
    [ -s "$vdrive_out" ] && [ -e "$link" ] && break
    kill -0 $vdrive 2>/dev/null || { echo "orva-vdrive did not start:" >&2; cat "$vdrive_out" >&2; exit 1; }
    sleep 0.05
done
echo "virtual drive: $(head -n1 "$vdrive_out") (linked as $link, COM1)"

# Link settings of the drive, COM1 mapped to its line, the ORVA-B entry chosen. The language
# chosen in an earlier run is kept.
lang=0
if [ -f "$ORVA_HOME/ORVA_SOFT.ini" ]; then
    lang=$(sed -n 's/^LangSW=\([0-2]\).*/\1/p' "$ORVA_HOME/ORVA_SOFT.ini" | head -n1)
    lang=${lang:-0}
fi
cat >"$ORVA_HOME/ORVA_SOFT.ini" <<INI
[Global]
LangSW=$lang
DevIdx=3

[Comm]
Port=0
Sta=1
Baud=1
Protocol=0
AssignedStation=0

[Ports]
COM1=$link
INI

program=$build/src/orva-soft
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): starting orva-soft under xvfb-run -a" >&2
    xvfb-run -a -s "-screen 0 1280x800x24" "$program" --on-line "$@"
else
    "$program" --on-line "$@"
fi
