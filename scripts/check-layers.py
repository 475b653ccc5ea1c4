#!/usr/bin/env python3
"""Fails when a source folder includes a folder of its own layer or above.

Each folder under src/ is one library. A folder may include its own headers and those of folders
in lower layers; the table below is the layering, read from the bottom up. A new folder gets a
line here, which is where its place among the others is decided. The platform's backends
(platform/linux, platform/qt, platform/fake) are included only by the composition root and the
platform itself.
"""
import pathlib
import re
import sys

LAYERS = [
    ["platform"],
    ["core", "ui/base"],
    ["recognition"],
    ["appsettings"],
    ["ui", "capture", "maintenance", "remote"],
    # Jump targets name the paired computer's state and actions, which the protocol defines.
    ["jump", "capture/overlay", "remote/ui"],
    ["card/base"],
    ["card"],
    # The tray panels: the console shows the cards, targets and settings the shell hands it.
    ["settings", "windows"],
    ["app/shell"],
    ["app"],
]

BACKENDS = ("platform/linux", "platform/qt", "platform/fake")
# Folders that may name a backend: the platform itself, the kit's default main queue, the program.
BACKEND_USERS = ("platform", "ui", "app")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(folder, levels):
    """The folder's own entry, or that of the nearest parent that has one."""
    parts = folder.split("/")
    while parts:
        name = "/".join(parts)
        if name in levels:
            return name
        parts.pop()
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    src = root / "src"
    levels = {name: i for i, names in enumerate(LAYERS) for name in names}
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src)
        here = layer_of(str(rel.parent), levels)
        if here is None:
            problems.append(f"{rel}: folder {rel.parent} has no layer in scripts/check-layers.py")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not (src / target).exists():
                continue  # a generated header or one of the same folder
            there = layer_of(str(pathlib.PurePosixPath(target).parent), levels)
            if there is None or there == here:
                continue
            if target.startswith(BACKENDS) and here not in BACKEND_USERS:
                problems.append(f"{rel}: includes the backend header {target}")
            elif levels[there] >= levels[here]:
                problems.append(
                    f"{rel}: {here} (layer {levels[here]}) includes {target} of {there} "
                    f"(layer {levels[there]})")
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} include(s) against the layering")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
