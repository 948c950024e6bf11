#!/usr/bin/env python3
"""Installs the built editor into a temporary prefix, moves the prefix, and starts the editor
through its launcher on the PATH from another folder: the editor must run in the installed
runtime tree, find its art there, and end normally when its window is closed.

usage: install.py --cmake <cmake> --build <build folder> --artifacts <folder>
Needs DISPLAY (an Xvfb screen of 1600x1200), xdotool and ImageMagick.
"""

import argparse
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession as xs  # noqa: E402
from xsession import Failure, log  # noqa: E402

PACK_LIST = "data/textures/texturesPacksConfigurations/editorPackList.txt"
PACK_FOLDER = "data/textures/editor/"
TOOLBAR_ICONS = ["shiftUpButton.png", "shiftDownButton.png", "categoryMinus.png",
                 "categoryPlus.png", "subCatMinus.png", "subCatPlus.png"]
ICON_SIZES = [48, 64, 128, 256]


def require_file(path, executable=False):
    if not os.path.isfile(path):
        raise Failure(f"not installed: {path}")
    if executable and not os.stat(path).st_mode & stat.S_IXUSR:
        raise Failure(f"installed but not executable: {path}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise Failure(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().decode().splitlines()


def check_tree(prefix):
    """Every file the editor and the desktop need, in its place."""
    launcher = os.path.join(prefix, "bin", "quellon-editor")
    binary = os.path.join(prefix, "libexec", "quellon-editor", "quellon-editor")
    runtime = os.path.join(prefix, "share", "quellon-editor")
    require_file(launcher, executable=True)
    require_file(binary, executable=True)

    # The runtime tree is complete: every pack the list names and every image every pack names.
    pack_list = os.path.join(runtime, PACK_LIST)
    require_file(pack_list)
    packs = read_lines(pack_list)
    if len(packs) != 8:
        raise Failure(f"{pack_list} names {len(packs)} packs, expected 8")
    for pack in packs:
        pack_path = os.path.join(runtime, PACK_FOLDER + pack)
        require_file(pack_path)
        images = read_lines(pack_path)
        if not images:
            raise Failure(f"{pack_path} names no image")
        for image in images:
            require_file(os.path.join(runtime, image))
    for icon in TOOLBAR_ICONS:
        require_file(os.path.join(runtime, "textures", "editor", "toolbar", icon))

    desktop = os.path.join(prefix, "share", "applications", "quellon-editor.desktop")
    require_file(desktop)
    entry = dict(line.split("=", 1) for line in read_lines(desktop) if "=" in line)
    if entry.get("Exec") != "quellon-editor" or entry.get("Icon") != "quellon-editor":
        raise Failure(f"{desktop}: Exec and Icon should both be quellon-editor, got {entry}")
    validator = shutil.which("desktop-file-validate")
    if validator:
        result = xs.run(validator, desktop, check=False)
        if result.returncode != 0 or result.stdout.strip():
            raise Failure(f"desktop-file-validate: {result.stdout}{result.stderr}")
        log("desktop entry validated")
    else:
        log("desktop-file-validate is not installed; desktop entry checked by hand only")

    # The application icon at the sizes desktops ask for, each as large as its folder says.
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    found = {d: os.path.join(icons, d, "apps", "quellon-editor.png")
             for d in (os.listdir(icons) if os.path.isdir(icons) else [])}
    found = {d: p for d, p in found.items() if os.path.isfile(p)}
    for size in ICON_SIZES:
        if f"{size}x{size}" not in found:
            raise Failure(f"no {size}x{size} application icon under {icons}, found {sorted(found)}")
    for folder, icon in found.items():
        width, height = png_size(icon)
        if folder != f"{width}x{height}":
            raise Failure(f"the icon in {folder} is {width}x{height} pixels")
    return launcher, binary, runtime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    if not xs.display_ready():
        return 1

    tmp = tempfile.mkdtemp(prefix="quellon-install-")
    editor = None
    try:
        first = os.path.join(tmp, "first-prefix")
        result = xs.run(args.cmake, "--install", args.build, "--prefix", first, check=False,
                        timeout=120)
        if result.returncode != 0:
            raise Failure(f"cmake --install failed: {result.stdout}{result.stderr}")
        log(f"installed into {first}")
        # The launcher must not depend on where the prefix was first put.
        prefix = os.path.join(tmp, "moved prefix")
        os.rename(first, prefix)
        launcher, binary, runtime = check_tree(prefix)
        log(f"installed tree complete, moved to {prefix!r}")

        env = dict(os.environ)
        env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            folder = os.path.join(tmp, name.lower())
            os.mkdir(folder)
            env[name] = folder
        env.setdefault("GSETTINGS_BACKEND", "memory")
        env.setdefault("NO_AT_BRIDGE", "1")
        error_log = os.path.join(env["XDG_DATA_HOME"], "Ostrafen", "Quellon sqr48",
                                 "wxLevelEditorErrors.txt")

        # Started by name from the PATH, from the root folder, as a desktop would.
        editor = xs.Editor(["quellon-editor"], "/", env,
                           os.path.join(args.artifacts, "install-output.txt"))
        window = editor.wait_main_window(timeout=60)
        log("window 'wxEditor' shown")

        exe = os.readlink(f"/proc/{editor.proc.pid}/exe")
        if os.path.realpath(exe) != os.path.realpath(binary):
            raise Failure(f"the launcher runs {exe}, expected the installed {binary}")
        cwd = os.readlink(f"/proc/{editor.proc.pid}/cwd")
        if os.path.realpath(cwd) != os.path.realpath(runtime):
            raise Failure(f"the editor runs in {cwd}, expected the installed tree {runtime}")
        log(f"editor process runs {exe} in {cwd}")
        if not os.path.isfile(error_log) or os.path.getsize(error_log) != 0:
            raise Failure(f"the error log file {error_log} is missing or not empty")

        # The toolbar icons come from the installed tree: six coloured icons above the grid.
        xs.wait_grid_and_toolbar(editor, window)
        log("the six toolbar icons are shown")

        xs.request_close(window)
        editor.check_exit(timeout=30)
        log("closed; the editor ended with status 0")
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
    finally:
        if editor:
            editor.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
