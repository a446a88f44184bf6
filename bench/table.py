#!/usr/bin/env python3
"""Prints the table of bench/run-all.sh from the benchmarks' JSON results.

Each row names a benchmark run and the counters that are "ours" and the "reference"; the
ratio is ours / reference and the target is a bound on that ratio. A row without a reference
counter has an absolute target instead: a bound on ours, in its unit. Runs no row names are
listed after them with their time per iteration.
"""
import json
import pathlib
import sys

# figure, program, run name, ours counter, reference counter, unit, target ratio bound
ROWS = [
    ("exchange / wire time, ASCII 9600", "link_exchange_bench",
     "ReadRegsAgainstWireTime/1/0", "exchange_ms", "wire_ms", "ms", 1.05),
    ("exchange / wire time, ASCII 115200", "link_exchange_bench",
     "ReadRegsAgainstWireTime/5/0", "exchange_ms", "wire_ms", "ms", 1.05),
    ("exchange / wire time, RTU 9600", "link_exchange_bench",
     "ReadRegsAgainstWireTime/1/6", "exchange_ms", "wire_ms", "ms", 1.05),
    ("exchange / wire time, RTU 115200", "link_exchange_bench",
     "ReadRegsAgainstWireTime/5/6", "exchange_ms", "wire_ms", "ms", 1.05),
    ("one register: ours / libmodbus, median", "link_libmodbus_bench",
     "LinkAgainstLibmodbus", "ours_median_us", "libmodbus_median_us", "us", 1.0),
    ("one register: ours / libmodbus, p99", "link_libmodbus_bench",
     "LinkAgainstLibmodbus", "ours_p99_us", "libmodbus_p99_us", "us", 1.0),
    ("read all / wire time, ASCII 115200", "params_readall_bench",
     "ReadAllAgainstWireTime/0", "readall_ms", "wire_ms", "ms", None),
    ("read all / wire time, RTU 115200", "params_readall_bench",
     "ReadAllAgainstWireTime/6", "readall_ms", "wire_ms", "ms", None),
    ("block read all / one by one, ASCII 9600", "params_blockread_bench",
     "BlockReadAgainstOneByOne/1/0", "block_ms", "single_ms", "ms", 0.25),
    ("block read all / one by one, RTU 115200", "params_blockread_bench",
     "BlockReadAgainstOneByOne/5/6", "block_ms", "single_ms", "ms", 0.25),
    ("start to first dialog, median", "app_startup_bench",
     "StartToFirstDialog", "median_ms", None, "ms", 150),
    ("read all over tcp:// / over the pty, RTU 115200", "link_net_bench",
     "ReadAllTcpAgainstPty", "tcp_ms", "pty_ms", "ms", 1.1),
    ("fleet backup of 8 lines / slowest single read all", "fleet_backup_bench",
     "FleetBackupAgainstSlowestSingle", "fleet_ms", "slowest_single_ms", "ms", 1.5),
    ("scope redraw 3 x 240000 / polyline, 600x300", "scope_render_bench",
     "BM_RedrawColumnsAgainstPolyline/0", "columns_ms", "polyline_ms", "ms", None),
    ("scope redraw 3 x 240000 / polyline, 1900x900", "scope_render_bench",
     "BM_RedrawColumnsAgainstPolyline/1", "columns_ms", "polyline_ms", "ms", 0.0333),
]


def runs(results):
    out = {}
    for f in sorted(results.glob("*.json")):
        try:
            data = json.loads(f.read_text())
        except (OSError, ValueError) as e:
            print(f"{f}: unreadable ({e})", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration":
                continue
            out[(f.stem, b["name"])] = b
    return out


def find(all_runs, program, name):
    for (prog, full), b in all_runs.items():
        if prog == program and (full == name or full.startswith(name + "/")):
            return full, b
    return None, None


def main():
    results = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/bench/results")
    all_runs = runs(results)
    used = set()
    lines = [("figure", "ours", "reference", "ratio", "target", "")]
    missing = 0
    for figure, program, name, ours_key, ref_key, unit, bound in ROWS:
        full, b = find(all_runs, program, name)
        if b is None or "error_message" in b:
            why = b.get("error_message", "") if b else "not run"
            lines.append((figure, "-", "-", "-", f"<= {bound}" if bound else "-", why))
            missing += 1
            continue
        used.add((program, full))
        ours = b.get(ours_key)
        if ref_key is None:
            mark = "MISSED" if ours is not None and ours > bound else ""
            lines.append((figure, f"{ours:.4g} {unit}", "-", "-", f"<= {bound} {unit}", mark))
            continue
        ref = b.get(ref_key)
        ratio = ours / ref if ours is not None and ref else None
        mark = ""
        if bound is not None and ratio is not None and ratio > bound:
            mark = "MISSED"
        lines.append((figure, f"{ours:.4g} {unit}", f"{ref:.4g} {unit}",
                      f"{ratio:.3f}" if ratio is not None else "-",
                      f"<= {bound}" if bound is not None else "-", mark))
    for (program, full), b in sorted(all_runs.items()):
        if (program, full) in used:
            continue
        t = b.get("real_time", 0.0)
        lines.append((f"{program}: {full}", f"{t:.4g} {b.get('time_unit', 'ns')}", "-", "-",
                      "-", b.get("error_message", "")))
    widths = [max(len(r[i]) for r in lines) for i in range(5)]
    for r in lines:
        print("  ".join(r[i].ljust(widths[i]) for i in range(5)) + ("  " + r[5] if r[5] else ""))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
