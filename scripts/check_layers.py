#!/usr/bin/env python3
"""Checks that every include in src/ keeps to the layers of docs/engine.md.

    check_layers.py SRC_DIR     check the tree; exit 1 and one line per fault
    check_layers.py --self-test check the checker on small trees of its own

A file belongs to the first layer below whose patterns match its path (relative
to src/). It may include its own layer's headers and those of the layers it
stands on, directly or through others; any other header of src/ is a fault. So
is an include that names no file of src/ (a relative path), a backend library
(SDL, GL, EGL, Bullet, FreeType, HarfBuzz, libsndfile, SQLite, stb) outside the
engine's .cpp files and internal headers, an engine internal header
(*_internal.h) included from another folder, and a file that no layer claims.
"""

import fnmatch
import os
import re
import sys
import tempfile

ENGINE = ["engine/core", "engine/platform", "engine/physics", "engine/animation", "engine/audio",
          "engine/input", "engine/render", "engine/ui"]

# (layer, path patterns, layers it stands on), bottom up. The first layer whose
# pattern matches a file takes it, so the narrower layers of a folder come first.
LAYERS = [
    ("engine/core", ["engine/core/*"], []),
    ("engine/platform", ["engine/platform/*"], ["engine/core", "engine/render", "engine/input"]),
    ("engine/physics", ["engine/physics/*"], ["engine/core"]),
    ("engine/animation", ["engine/animation/*"], ["engine/core"]),
    ("engine/audio", ["engine/audio/*"], ["engine/core"]),
    ("engine/input", ["engine/input/*"], ["engine/core"]),
    ("engine/render", ["engine/render/*"], ["engine/core", "engine/animation"]),
    ("engine/ui", ["engine/ui/*"], ["engine/core", "engine/render", "engine/input"]),
    # The multi-view display kit knows the engine only; nothing of the game knows it.
    ("multiview", ["multiview/*"], ENGINE),
    # The game's base: the manager framework, the shared types, the track grid, level files.
    ("core", ["core/manager.h", "core/logic_system.*", "core/debug_manager.*", "core/lifetime_utils.*",
              "core/game_types.*", "core/track_grid.h", "core/level_file.*", "core/level_parser.*",
              "core/level_expansion.*", "core/level_templates.*"], ENGINE),
    ("persistence", ["persistence/*"], ["core"]),
    # The menu and popup stack and the screens' base classes.
    ("ui stack", ["ui/ui_manager.*", "ui/menu.*", "ui/popup.*", "ui/menu_animation.*"], ["core"]),
    # The director and level loading, the run, presentation, game services: one library.
    ("game", ["core/*", "gameplay/*", "presentation/*", "services/*"], ["core", "persistence", "ui stack"]),
    ("screens", ["ui/*"], ["game"]),
    ("app", ["app/*"], ["screens", "multiview"]),
]

BACKENDS = re.compile(r"^(SDL[^/]*\.h|SDL2/.*|epoxy/.*|EGL/.*|GL/.*|GLES\d*/.*|KHR/.*|btBullet.*|Bullet.*/.*|"
                      r"LinearMath/.*|ft2build\.h|freetype/.*|hb(-.*)?\.h|harfbuzz/.*|sndfile\.h|sqlite3\.h|stb_.*\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inl")


def layer_of(path):
    for name, patterns, _ in LAYERS:
        if any(fnmatch.fnmatchcase(path, p) for p in patterns):
            return name
    return None


def reachable():
    """Each layer's own name and every layer it stands on, directly or not."""
    below = {name: set(on) for name, _, on in LAYERS}
    out = {}
    for name in below:
        seen, todo = {name}, list(below[name])
        while todo:
            layer = todo.pop()
            if layer not in seen:
                seen.add(layer)
                todo.extend(below[layer])
        out[name] = seen
    return out


def check(src):
    """The faults of the tree at src, as lines "path:line: what"; and how many files were read."""
    files = []
    for root, _, names in os.walk(src):
        for n in names:
            if n.endswith(SOURCE_ENDINGS):
                files.append(os.path.relpath(os.path.join(root, n), src).replace(os.sep, "/"))
    files.sort()
    known = set(files)
    may = reachable()
    faults = []
    for path in files:
        layer = layer_of(path)
        if layer is None:
            faults.append(f"src/{path}: no layer takes this file; add it to scripts/check_layers.py and docs/engine.md")
            continue
        in_engine = path.startswith("engine/")
        backend_ok = in_engine and (path.endswith(".cpp") or path.endswith("_internal.h"))
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                quoted, name = m.group(1) == '"', m.group(2)
                where = f"src/{path}:{number}"
                if not quoted:
                    if BACKENDS.match(name) and not backend_ok:
                        faults.append(f"{where}: includes <{name}>; only the engine's .cpp files and internal "
                                      f"headers talk to the libraries behind it")
                    continue
                if name not in known:
                    faults.append(f"{where}: includes \"{name}\", which is not a file of src/; name headers from src/")
                    continue
                if name.endswith("_internal.h") and os.path.dirname(name) != os.path.dirname(path):
                    faults.append(f"{where}: includes \"{name}\", an internal header of another folder")
                    continue
                target = layer_of(name)
                if target not in may[layer]:
                    allowed = ", ".join(sorted(may[layer] - {layer})) or "nothing else"
                    faults.append(f"{where}: includes \"{name}\" of the layer '{target}'; the layer '{layer}' "
                                  f"stands on {allowed}")
    return faults, len(files)


def self_test():
    """Small trees that must pass or fail; True when the checker judges every one right."""
    cases = [
        ("a clean tree passes", {"engine/core/a.h": "", "engine/render/r.cpp": '#include "engine/core/a.h"\n#include <epoxy/gl.h>\n',
                                 "core/track_grid.h": '#include "engine/core/a.h"\n',
                                 "gameplay/p.cpp": '#include "core/track_grid.h"\n#include "engine/core/a.h"\n',
                                 "app/m.cpp": '#include "gameplay/p.h"\n', "gameplay/p.h": ""}, 0),
        ("the engine includes the game", {"engine/core/a.cpp": '#include "gameplay/p.h"\n', "gameplay/p.h": ""}, 1),
        ("the kit includes the game", {"multiview/v.cpp": '#include "core/track_grid.h"\n', "core/track_grid.h": ""}, 1),
        ("the game includes the kit", {"gameplay/p.cpp": '#include "multiview/v.h"\n', "multiview/v.h": ""}, 1),
        ("the record includes the director", {"persistence/s.cpp": '#include "core/game_manager.h"\n',
                                              "core/game_manager.h": ""}, 1),
        ("the game includes a screen", {"gameplay/p.cpp": '#include "ui/popup_checkpoint.h"\n',
                                        "ui/popup_checkpoint.h": ""}, 1),
        ("the game includes the screen stack", {"gameplay/p.cpp": '#include "ui/ui_manager.h"\n', "ui/ui_manager.h": ""}, 0),
        ("a game header includes SDL", {"app/w.h": "#include <SDL.h>\n"}, 1),
        ("an engine header includes GL", {"engine/render/r.h": "#include <epoxy/gl.h>\n"}, 1),
        ("another folder includes a GL internal header", {"engine/ui/u.cpp": '#include "engine/render/gl_internal.h"\n',
                                                          "engine/render/gl_internal.h": "#include <epoxy/gl.h>\n"}, 1),
        ("a relative include", {"engine/ui/u.cpp": '#include "text/label.h"\n', "engine/ui/text/label.h": ""}, 1),
        ("a file no layer takes", {"tools/x.cpp": ""}, 1),
    ]
    ok = True
    for name, tree, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for path, text in tree.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                    f.write(text)
            faults, _ = check(src)
        if len(faults) != expected:
            ok = False
            print(f"self-test: {name}: expected {expected} fault(s), found {len(faults)}: {faults}")
    print("self-test: " + ("every case judged right" if ok else "FAILED"))
    return ok


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return 0 if self_test() else 1
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    faults, count = check(argv[1])
    for line in faults:
        print(line)
    print(f"layers: {count} files, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
