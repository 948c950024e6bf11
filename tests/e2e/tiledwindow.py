#!/usr/bin/env python3
"""A designer's first use of Tiled on a level folder, in Tiled's own window, driven only through
X input from outside: `quellon-grid tiled-setup`, the project opened with File > Open File or
Project, its extensions enabled with the banner's button, a level opened from the project, a
brick painted with the stamp brush and saved with Ctrl+S, a map that is no level refused on
saving, a level with a typo refused on opening, and git leaving Tiled's session file out.

The dialogs' texts and the status bar are read over the accessibility bus (AT-SPI), the way a
screen reader reads them, when Debian's python3-gi and gir1.2-atspi-2.0 are there (with
at-spi2-core and dbus-daemon); without them only the dialogs' titles are checked.

usage: tiledwindow.py --grid <quellon-grid> --artifacts <folder>
Needs DISPLAY (an Xvfb screen of 1600x1200) and ImageMagick; skipped (status 77) without tiled
or xdotool.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession as xs  # noqa: E402
from xsession import Failure, log  # noqa: E402

SKIPPED = 77
CELL = 48  # a tile of the tileset, drawn 1:1 in the tileset view at its 100 %
# The level opened: bricks in the first and the last cell, where the map's grid is read from.
CASTLE = "0 0 1 0\n14 19 1 0\n"
CORNERS = ((0, 0), (14, 19))  # (row, column)
# The brick painted, as a tile of the tileset, and where.
PAINTED_TILE = 2
PAINTED_AT = (12, 10)  # row 12, column 10: x 10, y 12 in Tiled
TYPO = "0 0 1 0\nnot a cell\n"
# The banner "The current project contains scripted extensions" (Qt's tool tip colour).
BANNER = (207, 207, 144)
# A line of quellon-grid's text form that quotes a level's line or puts a caret under it.
QUOTED_LINE = re.compile(r"^ *[0-9]* \|")

ACCESSIBILITY_CHECK = ("import gi; gi.require_version('Atspi', '2.0'); "
                       "from gi.repository import Atspi")
# Run by a Python that has Atspi: the windows of the process argv[1] as JSON, each its role,
# name and the names of its labels; with argv[2] "status", the labels of its status bar.
ACCESSIBILITY_READER = r"""
import json, sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child

def labels(node, found, depth=0):
    if depth > 40:
        return
    for child in children(node):
        if child.get_role_name() == 'label':
            found.append(child.get_name() or '')
        labels(child, found, depth + 1)

def status_bar(node, depth=0):
    for child in children(node):
        if child.get_role_name() == 'status bar':
            return child
        if depth < 12:
            found = status_bar(child, depth + 1)
            if found is not None:
                return found
    return None

windows = []
desktop = Atspi.get_desktop(0)
for app in children(desktop):
    try:
        if app.get_process_id() != int(sys.argv[1]):
            continue
    except Exception:
        continue
    for window in children(app):
        entry = {'role': window.get_role_name(), 'name': window.get_name() or '', 'labels': []}
        if sys.argv[2] == 'status':
            bar = status_bar(window)
            if bar is not None:
                labels(bar, entry['labels'])
        elif entry['role'] in ('alert', 'dialog'):
            labels(window, entry['labels'])
        windows.append(entry)
print(json.dumps(windows))
"""


def missing_programs():
    return [p for p in ("tiled", "xdotool") if shutil.which(p) is None]


class Accessibility:
    """A private session bus whose accessibility bus Tiled's Qt joins as it starts, through the
    root window's AT_SPI_BUS property that at-spi-bus-launcher sets. Qt does not register
    reliably when it joins through the session bus alone (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, or
    the bus's IsEnabled): it calls the registry before its connection is up. Xvfb clears the
    root window's properties whenever its last client leaves, so one client (xprop -spy) stays
    connected meanwhile."""

    def __init__(self, env):
        self.env = env
        self.python = None
        self.daemon = None
        self.holder = None
        for python in (sys.executable, "/usr/bin/python3"):
            if (os.path.exists(python) and subprocess.run(
                    [python, "-c", ACCESSIBILITY_CHECK], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL).returncode == 0):
                self.python = python
                break
        if self.python is None or shutil.which("dbus-daemon") is None:
            log("no AT-SPI here (python3-gi, gir1.2-atspi-2.0, dbus-daemon): the dialogs' texts "
                "and the status bar are not read")
            self.python = None

    def start(self):
        if self.python is None:
            return
        self.holder = subprocess.Popen(["xprop", "-root", "-spy", "AT_SPI_BUS"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.daemon.stdout.readline().strip()
        # Any client of the accessibility bus starts it, and the launcher sets the property.
        self.read(0, "windows")
        xs.poll("the accessibility bus on the root window", lambda: xs.run(
            "xprop", "-root", "AT_SPI_BUS", check=False).stdout.startswith("AT_SPI_BUS(STRING)"),
            timeout=10)

    def available(self):
        return self.python is not None

    def read(self, pid, mode):
        result = subprocess.run([self.python, "-c", ACCESSIBILITY_READER, str(pid), mode],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=self.env, timeout=60)
        if result.returncode != 0:
            raise Failure(f"reading the accessibility bus failed: {result.stderr.strip()}")
        return json.loads(result.stdout)

    def close(self):
        """After Tiled: the launcher and its bus end with the session bus."""
        if self.daemon is not None:
            xs.run("xprop", "-root", "-remove", "AT_SPI_BUS", check=False)
            self.daemon.terminate()
            self.daemon.wait(timeout=10)
        if self.holder is not None:
            self.holder.terminate()
            self.holder.wait(timeout=10)


def ppm(path):
    """(width, height, rows of RGB triples) of an image that ImageMagick's convert reads."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                          check=True, timeout=60).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])
                            for x in range(width)] for y in range(height)]


def saturated(pixel):
    return max(pixel) - min(pixel) >= 60


def blobs(shot):
    """Bounding boxes (left, top, right, bottom) of the groups of strongly coloured pixels that
    lie on dark ground all round: bricks on the map view's background, not the coloured icons,
    list rows and tiles of the rest of the window, which lie on light grey or beside others."""
    seen = set()
    boxes = []
    for sy in range(shot.y, shot.y + shot.height):
        for sx in range(shot.x, shot.x + shot.width):
            if (sx, sy) in seen or not saturated(shot.pixel(sx, sy)):
                continue
            box = [sx, sy, sx, sy]
            stack = [(sx, sy)]
            seen.add((sx, sy))
            while stack:
                x, y = stack.pop()
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                # Neighbours up to 3 pixels away join: a scaled brick's highlights may part it.
                for dx in range(-3, 4):
                    for dy in range(-3, 4):
                        nx, ny = x + dx, y + dy
                        if ((nx, ny) not in seen and shot.x <= nx < shot.x + shot.width
                                and shot.y <= ny < shot.y + shot.height
                                and saturated(shot.pixel(nx, ny))):
                            seen.add((nx, ny))
                            stack.append((nx, ny))
            boxes.append(box)
    dark = []
    for left, top, right, bottom in boxes:
        if right - left < 6 or bottom - top < 6:
            continue
        ring = [(x, y) for x in range(left - 3, right + 4) for y in (top - 3, bottom + 3)]
        ring += [(x, y) for y in range(top - 3, bottom + 4) for x in (left - 3, right + 3)]
        inside = [p for p in ring if shot.x <= p[0] < shot.x + shot.width
                  and shot.y <= p[1] < shot.y + shot.height]
        if len(inside) == len(ring) and all(max(shot.pixel(*p)) <= 110 for p in inside):
            dark.append((left, top, right, bottom))
    return dark


class MapGrid:
    """Where the cells of the map view are on the screen, from the two corner bricks."""

    def __init__(self, shot):
        found = blobs(shot)
        if len(found) != 2:
            raise Failure(f"expected the two corner bricks on the map view, found {found}")
        centres = sorted(((l + r) / 2, (t + b) / 2) for l, t, r, b in found)
        (x0, y0), (x1, y1) = centres
        (row0, column0), (row1, column1) = CORNERS
        self.width = (x1 - x0) / (column1 - column0)
        self.height = (y1 - y0) / (row1 - row0)
        if self.width < 8 or abs(self.width - self.height) > 1.5:
            raise Failure(f"the corner bricks at {centres} give cells of {self.width} x "
                          f"{self.height} pixels")
        self.x0 = x0 - column0 * self.width
        self.y0 = y0 - row0 * self.height

    def centre(self, row, column):
        return round(self.x0 + column * self.width), round(self.y0 + row * self.height)


def find_tile(shot, tile):
    """The screen position of the tile's centre where the tileset view draws it 1:1."""
    centre = tile[CELL // 2][CELL // 2]
    samples = [(x, y) for x in range(4, CELL - 4, 5) for y in range(4, CELL - 4, 5)]
    for sy in range(shot.y + CELL // 2, shot.y + shot.height - CELL // 2):
        for sx in range(shot.x + CELL // 2, shot.x + shot.width - CELL // 2):
            if shot.pixel(sx, sy) != centre:
                continue
            left, top = sx - CELL // 2, sy - CELL // 2
            if all(shot.pixel(left + x, top + y) == tile[y][x] for x, y in samples):
                return sx, sy
    raise Failure("the tile painted is not in the tileset view")


def enable_extensions_button(shot):
    """The centre of the banner's "Enable Extensions" button, the one left of "Close": the
    banner's runs of other colours at its middle row that are button-wide, the text's letters
    being narrower. None while there is no banner, or it is still sliding in."""
    rows = [sy for sy in range(shot.y, shot.y + shot.height)
            if any(shot.pixel(sx, sy) == BANNER for sx in range(shot.x, shot.x + shot.width, 3))]
    if not rows:
        return None
    top, bottom = min(rows), max(rows)
    if bottom - top < 30:
        return None  # still sliding in
    middle = (top + bottom) // 2
    xs_in = [sx for sx in range(shot.x, shot.x + shot.width) if shot.pixel(sx, middle) == BANNER]
    runs, start = [], None
    for sx in range(min(xs_in), max(xs_in) + 1):
        if shot.pixel(sx, middle) != BANNER:
            start = sx if start is None else start
        elif start is not None:
            runs.append((start, sx - 1))
            start = None
    buttons = [run for run in runs if run[1] - run[0] >= 40]
    if len(buttons) < 2:
        raise Failure(f"the banner at rows {top} to {bottom} shows no two buttons: {runs}")
    left, right = buttons[-2]
    return (left + right) // 2, middle


class Tiled:
    def __init__(self, cwd, env, output_path):
        self.output = open(output_path, "wb")
        self.proc = subprocess.Popen(["tiled"], cwd=cwd, env=env, stdout=self.output,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def check_alive(self, during):
        if self.proc.poll() is not None:
            raise Failure(f"Tiled ended with status {self.proc.returncode} {during}")

    def windows(self, regex):
        """Tiled's windows (of its class: xdotool's names and process ids miss some of Qt's
        windows) whose name matches, larger than Qt's 1 x 1 helper windows."""
        found = xs.run("xdotool", "search", "--class", "^tiled$", check=False).stdout.split()
        shown = []
        for window in found:
            try:
                if xs.geometry(int(window))[2] > 10 and re.search(regex, self.name(window)):
                    shown.append(int(window))
            except Failure:
                pass  # gone meanwhile
        return shown

    def wait_window(self, regex, what, timeout=30):
        def found():
            self.check_alive(f"while waiting for {what}")
            windows = self.windows(regex)
            return windows[0] if windows else None

        return xs.poll(what, found, timeout)

    def name(self, window):
        return xs.run("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.output.close()


class Session:
    def __init__(self, grid, artifacts):
        self.grid = grid
        self.artifacts = artifacts
        # Short names: the project's path is typed into Tiled's file dialog.
        self.tmp = tempfile.mkdtemp(prefix="qt")
        self.levels = os.path.join(self.tmp, "levels")
        env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                     "XDG_RUNTIME_DIR", "TMPDIR"):
            folder = os.path.join(self.tmp, name.lower())
            os.mkdir(folder, 0o700)
            env[name] = folder
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env["GSETTINGS_BACKEND"] = "memory"
        env["PATH"] = os.path.dirname(grid) + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        self.env = env
        self.accessibility = None
        self.tiled = None
        self.window = None

    def quellon_grid(self, *args):
        return subprocess.run([self.grid, *args], cwd=self.tmp, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=60)

    def shot(self):
        return xs.shoot_window(self.window)

    def press(self, x, y):
        xs.press(x, y, 1)

    def keys(self, *names):
        """Keys for the window Qt gives the focus to. Never through xdotool's windowfocus: a Qt
        window given the X focus from outside stops passing keys to its widgets."""
        xs.keys(*names, gap=0.15)

    def activate(self):
        """A press on the menu bar's empty end, where Qt makes its window the active one."""
        x, y, width, _ = xs.geometry(self.window)
        self.press(x + width - 40, y + 8)

    def read_file(self, name):
        with open(os.path.join(self.levels, name)) as f:
            return f.read()

    # -- steps ------------------------------------------------------------------------------
    def set_up_folder(self):
        made = self.quellon_grid("tiled-setup", "levels")
        if made.returncode != 0 or made.stderr:
            raise Failure(f"tiled-setup ended with {made.returncode}: {made.stderr}")
        lines = made.stdout.splitlines()
        expected = ["made levels/extensions/quellon.js, levels/quellon-bricks.png, "
                    "levels/quellon.tiled-project, levels/.gitignore",
                    "next: open levels/quellon.tiled-project in Tiled (File > Open File or "
                    "Project) and click Enable Extensions once; its .grid files then open as "
                    "maps and save as levels"]
        if lines != expected:
            raise Failure(f"tiled-setup printed {lines}")
        for name, text in (("castle.grid", CASTLE), ("typo.grid", TYPO)):
            with open(os.path.join(self.levels, name), "w") as f:
                f.write(text)
        # The painted tile's brick, as the tileset says, and its picture in the tileset image.
        converted = self.quellon_grid("convert", "levels/castle.grid", "-", "--to", "tmj")
        if converted.returncode != 0:
            raise Failure(f"convert failed: {converted.stderr}")
        tiles = {t["id"]: {p["name"]: p["value"] for p in t["properties"]}
                 for t in json.loads(converted.stdout)["tilesets"][0]["tiles"]}
        painted = tiles[PAINTED_TILE]
        if painted["name"] in (tiles[PAINTED_TILE - 1]["name"], tiles[PAINTED_TILE + 1]["name"]):
            raise Failure(f"tile {PAINTED_TILE} is half of a two-cell brick: {painted}")
        self.brick = (int(painted["category"]), int(painted["subCategory"]))
        columns = json.loads(converted.stdout)["tilesets"][0]["columns"]
        left, top = (PAINTED_TILE % columns) * CELL, (PAINTED_TILE // columns) * CELL
        _, _, atlas = ppm(os.path.join(self.levels, "quellon-bricks.png"))
        self.tile = [row[left:left + CELL] for row in atlas[top:top + CELL]]

    def start_tiled(self):
        self.accessibility = Accessibility(self.env)
        self.accessibility.start()
        self.tiled = Tiled(self.tmp, self.env, os.path.join(self.artifacts,
                                                            "e2e-tiled-output.txt"))
        self.window = self.tiled.wait_window("^Tiled$", "Tiled's window")
        log(f"Tiled's window is up: {xs.geometry(self.window)}")

    def wait_title(self, regex, what, timeout=15):
        """Waits for the main window's name to match."""
        def matches():
            self.tiled.check_alive(f"while waiting for {what}")
            return re.search(regex, self.tiled.name(self.window))

        xs.poll(what, matches, timeout)

    def open_project(self):
        """File > Open File or Project (Ctrl+O), the project's path typed into the dialog."""
        self.activate()
        self.keys("ctrl+o")
        self.tiled.wait_window("^Open File", "the Open File or Project dialog")
        path = os.path.join(self.levels, "quellon.tiled-project")
        for attempt in range(2):
            # The dialog has the focus, in its file name field, once it has listed its folder; a
            # character typed before may be lost, and the path is typed again.
            xs.pause(1)
            xs.keys("ctrl+a")
            xs.type_text(path, delay_ms=40 * (attempt + 1))
            xs.pause(0.3)
            xs.keys("Return")
            try:
                self.wait_title(r"\(quellon\)", "the project open in Tiled's window",
                                timeout=8 if attempt == 0 else 15)
                break
            except Failure:
                if attempt == 1 or not self.tiled.windows("^Open File"):
                    raise
                log("the dialog is still open; typing the project's path again")
        log(f"the project is open: {self.tiled.name(self.window)!r}")

    def enable_extensions(self):
        button = xs.poll("the banner 'The current project contains scripted extensions'",
                         lambda: enable_extensions_button(self.shot()), timeout=15,
                         interval=0.3)
        self.press(*button)
        xs.poll("the banner to go once Enable Extensions is clicked",
                lambda: enable_extensions_button(self.shot()) is None, timeout=15, interval=0.3)
        log(f"clicked Enable Extensions at {button}")

    def open_from_project(self, name, title_regex, what):
        """File > Open File in Project (Ctrl+P): the level's name typed, then Return."""
        for attempt in range(2):
            self.activate()
            self.keys("ctrl+p")
            xs.pause(0.5)
            xs.type_text(name, delay_ms=60 * (attempt + 1))
            xs.pause(0.5)
            xs.keys("Return")
            try:
                return self.tiled.wait_window(title_regex, what, timeout=8 if attempt == 0 else 20)
            except Failure:
                if attempt == 1:
                    raise
                log(f"no {what}; opening it again")
                xs.keys("Escape")

    def paint_and_save(self):
        self.open_from_project("castle", "^castle.grid", "castle.grid open in Tiled's window")
        grid = xs.poll("the map view showing the level's corner bricks",
                       lambda: self.try_grid(), timeout=15, interval=0.3)
        tile = find_tile(self.shot(), self.tile)
        log(f"map cells of {grid.width:.1f} x {grid.height:.1f} px from {grid.x0:.0f},"
            f"{grid.y0:.0f}; the tile at {tile}")
        self.press(*tile)
        self.keys("b")  # the stamp brush
        cell = grid.centre(*PAINTED_AT)
        self.press(*cell)
        if self.accessibility.available():
            # Tiled's status bar names the cell under the pointer "x, y [tile]".
            def status():
                for window in self.accessibility.read(self.tiled.proc.pid, "status"):
                    for text in window["labels"]:
                        if re.match(r"^-?\d+, -?\d+", text):
                            return text
                return None

            shown = xs.poll("the status bar naming the cell", status, timeout=10)
            row, column = PAINTED_AT
            if not shown.startswith(f"{column}, {row} "):
                raise Failure(f"over row {row}, column {column} the status bar shows {shown!r}")
            log(f"over row {row}, column {column} Tiled's status bar shows {shown!r}")
        self.keys("ctrl+s")
        lines = CASTLE.splitlines()
        lines.insert(1, "%d %d %d %d" % (*PAINTED_AT, *self.brick))
        expected = "\n".join(lines) + "\n"
        try:
            xs.poll("the level saved with the painted brick",
                    lambda: self.read_file("castle.grid") == expected, timeout=15)
        except Failure:
            raise Failure(f"castle.grid holds {self.read_file('castle.grid')!r}, expected "
                          f"{expected!r}")
        log(f"saved: castle.grid holds {expected!r}")
        self.saved = expected

    def try_grid(self):
        try:
            return MapGrid(self.shot())
        except Failure:
            return None

    def dialog_text(self, regex, what):
        """Waits for Tiled's error dialog; returns its message (over AT-SPI) or None."""
        dialog = self.tiled.wait_window(regex, what)
        log(f"{what}: {self.tiled.name(dialog)!r}")
        text = None
        if self.accessibility.available():
            def message():
                for window in self.accessibility.read(self.tiled.proc.pid, "windows"):
                    if window["role"] in ("alert", "dialog") and window["labels"]:
                        return max(window["labels"], key=len)
                return None

            text = xs.poll(f"the text of {what}", message, timeout=10)
            log(f"it reads {text!r}")
        xs.keys("Return")
        xs.poll(f"{what} to close", lambda: not self.tiled.windows(regex), timeout=10)
        return text

    def check_concise(self, text, heading, problem):
        """The dialog's text: `heading` (Tiled's, when it has one), then quellon-grid's lines in
        the concise form, the first matching `problem`, none with a second "Error:" or a quoted
        line or caret."""
        lines = text.splitlines()
        if heading is not None:
            if lines[0] != heading:
                raise Failure(f"the dialog begins {lines[0]!r}, not {heading!r}")
            lines = lines[1:]
        for line in lines:
            if line.startswith("Error:") or QUOTED_LINE.match(line):
                raise Failure(f"the dialog shows the line {line!r}")
        if not lines or not re.fullmatch(problem, lines[0]):
            raise Failure(f"the dialog's first problem is {lines[:1]}, not /{problem}/")

    def refuse_a_second_layer(self):
        """Layer > Duplicate Layers (Ctrl+Shift+D), then Ctrl+S: refused, naming both layers."""
        self.activate()
        self.keys("ctrl+shift+d")
        xs.pause(0.5)
        self.keys("ctrl+s")
        text = self.dialog_text("^Error Saving", "the dialog of the refused save")
        if self.read_file("castle.grid") != self.saved:
            raise Failure("the refused save changed castle.grid")
        if text is not None:
            path = os.path.join(self.levels, "castle.grid")
            self.check_concise(text, None,
                               re.escape(path) + r": error: the map has 2 tile layers, "
                               r"'Bricks' and '[^']+'; a level is one")

    def refuse_a_typo(self):
        self.open_from_project("typo", "^Error Opening", "the dialog of the refused level")
        text = self.dialog_text("^Error Opening", "the dialog of the refused level")
        if text is not None:
            path = os.path.join(self.levels, "typo.grid")
            self.check_concise(text, f"Error opening '{path}':",
                               re.escape(path) + r":2:1: error: .*")

    def check_git(self):
        """Tiled's session file, one user's, stays out of git; the project's files go in."""
        session = os.path.join(self.levels, "quellon.tiled-session")
        xs.poll("Tiled's session file in the level folder", lambda: os.path.exists(session),
                timeout=15)
        if shutil.which("git") is None:
            log("no git here: the .gitignore is not tried")
            return
        # The test's home: no ignore list of the machine's user takes part.
        env = dict(self.env, GIT_CONFIG_NOSYSTEM="1")

        def git(*args):
            result = subprocess.run(["git", "-C", self.levels, *args], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, env=env, timeout=30)
            if result.returncode != 0:
                raise Failure(f"git {' '.join(args)} failed: {result.stderr.strip()}")
            return result.stdout

        git("init", "-q")
        listed = git("status", "--porcelain", "--untracked-files=all").splitlines()
        names = sorted(line[3:] for line in listed)
        expected = [".gitignore", "castle.grid", "extensions/quellon.js", "quellon-bricks.png",
                    "quellon.tiled-project", "typo.grid"]
        if names != expected:
            raise Failure(f"git would add {names}, expected {expected}")
        log("git leaves quellon.tiled-session out")

    def run(self):
        self.set_up_folder()
        self.start_tiled()
        self.open_project()
        self.enable_extensions()
        self.paint_and_save()
        self.refuse_a_second_layer()
        self.refuse_a_typo()
        self.check_git()

    def stop(self):
        if self.tiled is not None:
            self.tiled.stop()
        if self.accessibility is not None:
            self.accessibility.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--grid", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    missing = missing_programs()
    if missing:
        print(f"SKIP: {' and '.join(missing)} not installed (Debian packages tiled, xdotool)")
        return SKIPPED
    if not xs.display_ready():
        return 1
    os.makedirs(args.artifacts, exist_ok=True)
    session = Session(os.path.abspath(args.grid), os.path.abspath(args.artifacts))
    try:
        session.run()
    except (Failure, subprocess.TimeoutExpired, OSError) as failure:
        print(f"FAIL: {failure}", flush=True)
        try:
            xs.Shot(0, 0, 1600, 1200, os.path.join(args.artifacts, "e2e-tiled-failure.png"))
        except Exception:  # the failure message above is what matters
            pass
        return 1
    finally:
        session.stop()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
