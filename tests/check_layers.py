#!/usr/bin/env python3
"""Checks that every #include and every link dependency between our folders points down the layers:
app, tools and padsim on top; then core; discovery; pad and reports (neither uses the other); diag;
platform (with hid/). gfx uses none of ours. Prints each one that points up and exits 1."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
RANK = {"platform": 0, "diag": 1, "pad": 2, "reports": 2, "discovery": 3, "core": 4, "app": 5}
TOP = {"tools", "padsim"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/')
LIBRARY = re.compile(r"qx_library\((qx_\w+)(.*?)\)", re.S)
# The libraries of a folder that are not named after it.
LIBRARY_FOLDER = {"qx_finder": "discovery", "qx_hid": "platform", "qx_bitmaps": "platform"}


def folder_of_library(name):
    return LIBRARY_FOLDER.get(name, name[len("qx_"):])


def layer_of(path):
    parts = path.relative_to(ROOT).parts
    if parts[0] == "src":
        return parts[1]
    return parts[0]


def allowed(source, target):
    if target not in RANK and target != "gfx" and target not in TOP:
        return True  # not one of our folders (generated headers, tests' own)
    if source == target:
        return True
    if source == "gfx" or target in TOP:
        return False
    if target == "gfx":
        return True
    if source in TOP:
        return True
    return RANK[target] < RANK[source]


def main():
    bad = []
    for folder in [ROOT / "src", ROOT / "tools", ROOT / "padsim"]:
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in"):
                continue
            source = layer_of(path)
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and not allowed(source, match.group(1)):
                    bad.append(f"{path.relative_to(ROOT)}:{number}: {source} includes {match.group(1)}")
    for cmake in sorted((ROOT / "src").rglob("CMakeLists.txt")):
        for match in LIBRARY.finditer(cmake.read_text(encoding="utf-8")):
            source = folder_of_library(match.group(1))
            libs = match.group(2).split("LIBS", 1)[1].split() if "LIBS" in match.group(2) else []
            for lib in libs:
                if lib.startswith("qx_") and lib != "qx_artwork" and not allowed(source, folder_of_library(lib)):
                    bad.append(f"{cmake.relative_to(ROOT)}: {match.group(1)} links {lib}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
