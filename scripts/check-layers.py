#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when an include under src/ goes up a layer (HACKING.md, Layers) or Qt is used below
the windows. Prints each offending line as file:line: text."""
import pathlib
import re
import sys

# What each layer may include besides itself. Windows may also include each other.
CORE = {"base", "link", "office", "params", "scope", "tools"}
ALLOWED = {
    "base": set(),
    "link": {"base"},
    "office": {"base"},
    "params": CORE,
    "scope": CORE,
    "tools": CORE,
    "app": CORE,
    "render": CORE,
    "ui": CORE,
    "windows": CORE | {"render", "ui", "windows"},
    "shell": CORE | {"render", "ui", "windows", "app"},
    "cli": CORE | {"render"},
    "vdrive": {"base", "link", "scope"},
}
QT_ALLOWED = {"render", "ui", "windows", "shell"}
# orva-cli draws its picture exports with Qt Gui, in this one file.
QT_FILES = {"cli/ScopeImage.cpp"}


def layer(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "ui":
        return "ui"
    if len(parts) > 2 and parts[1] == "ui":
        return "shell" if parts[0] == "app" else "windows"
    if parts[:2] == ["scope", "render"]:
        return "render"
    return parts[0]


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    bad = []
    for f in sorted(src.rglob("*")):
        if f.suffix not in (".h", ".cpp"):
            continue
        rel = f.relative_to(src).as_posix()
        own = layer(rel)
        for n, line in enumerate(f.read_text(encoding="utf-8").splitlines(), 1):
            m = re.match(r'\s*#\s*include\s*([<"])([^">]+)[">]', line)
            if not m:
                continue
            if m.group(1) == "<":
                if re.match(r"Q[A-Za-z]*(/|$)", m.group(2)) and own not in QT_ALLOWED and rel not in QT_FILES:
                    bad.append(f"src/{rel}:{n}: Qt below the windows: {line.strip()}")
                continue
            if "/" not in m.group(2):
                continue
            other = layer(m.group(2))
            if other != own and other not in ALLOWED.get(own, set()):
                bad.append(f"src/{rel}:{n}: {own} may not include {other}: {line.strip()}")
    for b in bad:
        print(b, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
