#!/usr/bin/env python3
"""Reads the includes of every library folder against the library order.

The order is the list MORVANE_FOLDERS of the root CMakeLists.txt, lowest first (docs/layers.md);
model/ and tracks/ are one layer. A quoted include names a header by its file name; the check
finds the folders that hold a header of that name and fails when every one of them is above
the including file's folder: such an include reaches upward, whatever include path lets it
compile. Headers found in no folder (system and package headers) are not the check's business.

Usage: check_includes.py <source root>; exit 1 with one line per upward include.
"""
import os
import re
import sys

ONE_LAYER = {"tracks": "model"}
# Header-only interfaces a library publishes to layers below its own, and the layer they sit at:
# the logging server's interfaces, which the core's debug log is a client of.
INTERFACE_FOLDERS = {"logger/include": "core"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_folders(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(MORVANE_FOLDERS\s+(.*?)\)", text, re.DOTALL)
    if not match:
        sys.exit("check_includes: no MORVANE_FOLDERS in the root CMakeLists.txt")
    return [line.split("#")[0].strip() for line in match.group(1).splitlines() if line.split("#")[0].strip()]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    folders = read_folders(root)
    layer = {}
    for index, folder in enumerate(folders):
        layer[folder] = index
    for folder, same in ONE_LAYER.items():
        if folder in layer and same in layer:
            layer[folder] = layer[same]
    interfaces = [folder for folder, same in INTERFACE_FOLDERS.items() if same in layer]
    for folder in interfaces:
        layer[folder] = layer[INTERFACE_FOLDERS[folder]]
    folders_and_interfaces = folders + interfaces
    # The folder of each file: the longest listed folder that holds it (platform/ui, not platform).
    by_length = sorted(folders_and_interfaces, key=len, reverse=True)

    def owner(path):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        for folder in by_length:
            if rel == folder or rel.startswith(folder + "/"):
                return folder
        return None

    headers = {}
    sources = []
    for folder in folders_and_interfaces:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            for name in filenames:
                path = os.path.join(dirpath, name)
                if owner(path) != folder:
                    continue
                if name.endswith((".h", ".hpp", ".inl")):
                    headers.setdefault(name, set()).add(folder)
                if name.endswith((".h", ".hpp", ".inl", ".cpp", ".c")):
                    sources.append((folder, path))

    faults = []
    for folder, path in sorted(sources):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if os.path.exists(os.path.join(os.path.dirname(path), included)):
                target = owner(os.path.normpath(os.path.join(os.path.dirname(path), included)))
                holders = {target} if target else set()
            else:
                holders = headers.get(os.path.basename(included), set())
            if holders and all(layer[h] > layer[folder] for h in holders):
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                faults.append(f"{rel} ({folder}) includes \"{included}\" of {', '.join(sorted(holders))}, "
                              "which is above it")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_includes: {len(faults)} upward includes")
        return 1
    print(f"check_includes: {len(sources)} files of {len(folders)} folders include nothing above them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
