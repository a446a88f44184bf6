#!/usr/bin/env bash
# Starts a virtual ORVA-B drive on a pseudo-terminal mapped to COM1 in a ready portable
# folder, then talks to it with orva-cli: identify, read the first parameters.
set -euo pipefail
build=${1:-build}
home=$build/demo-home
mkdir -p "$home"
export ORVA_HOME=$(cd "$home" && pwd)
link=$ORVA_HOME/ttyORVA-B

vdrive_out=$ORVA_HOME/vdrive.out
"$build/src/vdrive/orva-vdrive" --family B --station 1 --baud-index 1 --protocol-index 0 \
    --link "$link" --state "$ORVA_HOME/vdrive-state.ini" >"$vdrive_out" &
vdrive=$!
trap 'kill $vdrive 2>/dev/null; wait $vdrive 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$vdrive_out" ] && [ -e "$link" ] && break
    sleep 0.05
done
echo "virtual drive: $(head -n1 "$vdrive_out") (linked as $link)"
# COM1 of this folder's settings is the virtual drive's line.
cat >"$ORVA_HOME/ORVA_SOFT.ini" <<INI
[Comm]
Port=0
Sta=1
Baud=1
Protocol=0

[Ports]
COM1=$link
INI

cli() { echo "\$ orva-cli $*"; "$build/src/cli/orva-cli" "$@"; }
cli identify
cli read-regs P0-00 1
cli read-regs P3-00 3
cli --trace read-regs P1-00 4
