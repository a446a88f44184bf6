#!/usr/bin/env python3
"""Writes the parameter description fragments of SysMessage.ini from the virtual drive's
firmware tables (src/vdrive/data/*.tsv): one section per description set, key
"P<g>-<nn>.<language>". The names are English; the Chinese keys carry the same text until
translated."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "src" / "vdrive" / "data"
OUT = ROOT / "resources" / "texts" / "SysMessage"


def load(name, seen=None):
    """Names of a table and its bases: {(group, number): name}."""
    path = DATA / f"{name}.tsv"
    names, base, group = {}, None, None
    for line in path.read_text(encoding="utf-8").splitlines():
        s = line.split("#", 1)[0].rstrip()
        if not s.strip():
            continue
        m = re.match(r"\s*base\s*=\s*(\S+)", s)
        if m:
            base = m.group(1)
            continue
        m = re.match(r"\[group (\d+)", s)
        if m:
            group = int(m.group(1))
            continue
        if s.startswith("["):
            group = None
            continue
        if group is None:
            continue
        cols = s.split()
        if len(cols) >= 8 and cols[0].isdigit():
            names[(group, int(cols[0]))] = " ".join(cols[7:])
    merged = load(base) if base else {}
    merged.update(names)
    return merged


def write(section, tables):
    names = {}
    for t in tables:
        names.update(load(t))
    lines = [f"[{section}]"]
    for (g, n) in sorted(names):
        for lang in range(3):
            lines.append(f"P{g}-{n:02d}.{lang}={names[(g, n)]}")
    (OUT / f"{section}.ini").write_text("\n".join(lines) + "\n", encoding="utf-8")


write("B_PARA", ["B-1023", "B-1025"])
write("A_PARA", ["A-1008", "A-1012", "A-3203", "AP-5012"])
write("AB_PARA", ["AB-3210"])
write("A_PARA_WIDING", ["AW-3150"])
