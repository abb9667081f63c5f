#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or a toolkit header outside
the GUI library.

The layers, lowest first; a file may include its own layer and any below it. A layer is a folder
(the longest matching entry counts, so a sub-folder may stand in a layer of its own). Tests, benchmarks,
tools and fuzz targets stand above all of them and are not checked.
"""
import os
import re
import sys

LAYERS = [
    "base",
    "platform",
    "core",
    # The registry reaches the factories of the layers above through the hooks they fill in.
    "registry",
    "engine",
    "media",
    "osc",
    "modules",
    "devices",
    # The one list of every built-in module class, which the registry's catalogue offers.
    "catalogue",
    "persistence",
    "groups",
    "hosting",
    "plugin",
    "gui",
    "pluginbuilds",
]
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inl")
# Quoted or in angle brackets: "engine/X.h" and <engine/X.h> name the same header of the tree.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# The toolkit (wxWidgets, GTK, OpenGL and the GL font library) belongs to the GUI library alone:
# the headless library and the plug-in builds load it only with the editor.
TOOLKIT_INCLUDE = re.compile(r'^\s*#\s*include\s*<((?:wx|gtk|gdk|GL|FTGL)/[^>]*)>')
TOOLKIT_FOLDERS = ("gui", "platform/ui/toolkit")


def layer_of(path):
    """The rank of the longest layer entry that is the path or a folder holding it, or None."""
    best = None
    for rank, entry in enumerate(LAYERS):
        if path == entry or path.startswith(entry + "/"):
            if best is None or len(entry) > len(LAYERS[best]):
                best = rank
    return best


def included_path(including, written, root):
    """The root-relative path an include names: as the compiler looks first beside the including
    file, a path written relative to it ("../engine/X.h", "sub/Y.h") counts from there."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), written))
    if written.startswith(("./", "../")) or os.path.exists(os.path.join(root, beside)):
        return beside
    return written


def upward_includes(root):
    found = []
    for top in {entry.split("/")[0] for entry in LAYERS}:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, name)
                own = layer_of(os.path.relpath(path, root))
                relative = os.path.relpath(path, root)
                toolkit_allowed = any(relative.startswith(folder + "/") for folder in TOOLKIT_FOLDERS)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        if not toolkit_allowed and TOOLKIT_INCLUDE.match(line):
                            found.append(f"{relative}:{number}: {line.strip()}")
                            continue
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        # The compiler looks beside the including file only for a quoted name.
                        written = match.group(1) if match.group(1) is not None else match.group(2)
                        if match.group(1) is not None:
                            written = included_path(relative, written, root)
                        target = layer_of(written)
                        if target is not None and target > own:
                            found.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
    return sorted(found)


USAGE = """usage: scripts/check-layers.py [ROOT]
Lists every include under ROOT (default: the repository) that reaches a layer above its own or takes the
toolkit outside the GUI library, and fails (status 1) when there is one."""


def main():
    arguments = sys.argv[1:]
    if arguments[:1] in (["-h"], ["--help"]):
        print(USAGE)
        return 0
    if len(arguments) > 1 or (arguments and arguments[0].startswith("-")):
        print(f"scripts/check-layers.py: unknown argument {arguments[0] if len(arguments) == 1 else ' '.join(arguments)}",
              file=sys.stderr)
        print(USAGE, file=sys.stderr)
        return 2
    root = arguments[0] if arguments else os.path.join(os.path.dirname(__file__), "..")
    found = upward_includes(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) reach a layer above their own or take the toolkit outside "
              + " and ".join(f"{folder}/" for folder in TOOLKIT_FOLDERS) + "; layers, lowest first: "
              + " < ".join(LAYERS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
