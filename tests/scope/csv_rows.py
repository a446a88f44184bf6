# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a capture's CSV export with the csv module, as an analysis script would.

usage: csv_rows.py FILE SAMPLE_MS ROW...

Prints the header (tab-separated), the number of rows, the largest deviation of a time step
from SAMPLE_MS, the number of rows whose field count differs from the header's, then each
asked row (tab-separated)."""
import csv
import sys


def main():
    path, sample_ms = sys.argv[1], float(sys.argv[2])
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, data = rows[0], rows[1:]
    times = [float(r[0]) for r in data]
    steps = [b - a for a, b in zip(times, times[1:])]
    print("\t".join(header))
    print(len(data))
    print(max((abs(s - sample_ms) for s in steps), default=-1.0))
    print(sum(1 for r in data if len(r) != len(header)))
    for i in sys.argv[3:]:
        print("\t".join(data[int(i)]))


main()
