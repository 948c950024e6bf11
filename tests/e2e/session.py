#!/usr/bin/env python3
"""A level designer's whole session with the built editor, driven only through X input from
outside the process: start, choose bricks in the menus, draw, erase, shift, save through the real
file dialog, open again, save to the same file, cancel an Open, screenshot, close.

usage: session.py --editor <quellon-editor> --runtime <runtime tree> --artifacts <folder>
Needs DISPLAY (an Xvfb screen of 1600x1200), xdotool and ImageMagick.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession as xs  # noqa: E402
from xsession import Failure, log  # noqa: E402

CATEGORY_MENUS = ["No brick", "Generic bricks", "Rich brick", "Bonus coin", "Gift brick",
                  "Ten points", "Solid", "Ice bricks", "Hell bricks"]
RICH_ITEMS = ["Steel brick", "Bronze brick", "Silver brick", "Gold brick"]
TEN_POINTS_ITEMS = ["Virgin brick", "Once hit brick", "Twice hit brick", "Three times hit brick",
                    "Four times hit brick", "Five times hit brick", "Six times hit brick",
                    "Seven times hit brick"]
SHOWCASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "showcase.grid")
GOLD = (2, 6)
THREE_TIMES_HIT = (5, 3)


class Level:
    """What the grid should hold, computed from the user's actions alone."""

    def __init__(self):
        self.cells = {}  # (column, row) -> (category, sub-category)

    def place(self, column, row, brick):
        category, sub = brick
        if category == 2 and column <= xs.COLUMNS - 2:
            self.cells[(column, row)] = (2, sub)
            self.cells[(column + 1, row)] = (2, sub + 1)
        else:
            self.cells[(column, row)] = brick

    def erase(self, column, row):
        self.cells.pop((column, row), None)

    def shift_down(self):
        self.cells = {(c, r + 1): b for (c, r), b in self.cells.items() if r + 1 < xs.ROWS}

    def file_bytes(self):
        lines = [f"{r} {c} {k} {s}\n" for (c, r), (k, s) in
                 sorted(self.cells.items(), key=lambda item: (item[0][1], item[0][0]))]
        return "".join(lines).encode()

    @staticmethod
    def from_file(path):
        level = Level()
        with open(path) as f:
            for line in f:
                row, column, category, sub = map(int, line.split())
                level.cells[(column, row)] = (category, sub)
        return level

    def copy(self):
        other = Level()
        other.cells = dict(self.cells)
        return other


class Session:
    def __init__(self, editor_path, runtime, artifacts):
        self.artifacts = artifacts
        # A short folder name: every path is typed into the file dialog.
        self.tmp = tempfile.mkdtemp(prefix="qe")
        self.work = os.path.join(self.tmp, "w")
        shutil.copytree(runtime, self.work)
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            folder = os.path.join(self.tmp, name.lower())
            os.mkdir(folder)
            env[name] = folder
        env.setdefault("GSETTINGS_BACKEND", "memory")
        env.setdefault("NO_AT_BRIDGE", "1")
        self.error_log = os.path.join(env["XDG_DATA_HOME"], "Ostrafen", "Quellon sqr48",
                                      "wxLevelEditorErrors.txt")
        self.editor = xs.Editor([editor_path], self.work, env,
                                os.path.join(artifacts, "e2e-session-output.txt"))
        self.level = Level()
        self.window = None
        self.origin = None
        self.park_at = None

    # -- helpers ----------------------------------------------------------------------------
    def shot(self, png=None):
        return xs.shoot_window(self.window, png)

    def park(self):
        """Keyboard work: the pointer rests over the log window, far from every menu and dialog
        so that no popup opens under it, and the main window has the focus."""
        xs.move(*self.park_at)
        xs.focus(self.window)

    def wait_level_shown(self, level, what):
        def matches():
            self.editor.check_alive(f"while waiting for {what}")
            shot = self.shot()
            wrong = []
            for row in range(xs.ROWS):
                for column in range(xs.COLUMNS):
                    fill = xs.cell_fill(shot, self.origin, column, row)
                    expected = (column, row) in level.cells
                    if expected != (fill > 0.2):
                        wrong.append((column, row, round(fill, 2)))
            self.last_wrong = wrong
            return not wrong

        try:
            xs.poll(what, matches, timeout=20, interval=0.2)
        except Failure as failure:
            raise Failure(f"{failure}; cells (column, row, share not empty) that disagree: "
                          f"{self.last_wrong[:10]}")

    def side_panel_signature(self):
        """The pixels right of the grid, where the selected brick is shown."""
        shot = self.shot()
        left = self.origin[0] + xs.COLUMNS * xs.CELL + 8
        top = self.origin[1]
        return bytes(v for sy in range(top, top + 400, 2)
                     for sx in range(left, shot.x + shot.width, 2) for v in shot.pixel(sx, sy))

    def choose_brick(self, category_index, item_position, label):
        """Tools > One player menu > Brick choice > <category> > <item>, by keyboard only."""
        before = self.side_panel_signature()
        self.park()
        xs.keys("alt+t")     # Tools opens with "One player menu" highlighted
        xs.keys("Right")     # "Brick choice"
        xs.keys("Right")     # the category menus, "No brick" highlighted
        xs.keys(*["Down"] * category_index)
        xs.keys("Right")     # the bricks of the category, the first highlighted
        xs.keys(*["Down"] * item_position)
        xs.keys("Return")
        xs.poll(f"the selected brick panel to show {label!r}",
                lambda: self.side_panel_signature() != before, timeout=20, interval=0.2)
        log(f"chose {label!r} in the brick choice menus")

    def cell_centre(self, column, row):
        return (self.origin[0] + column * xs.CELL + xs.CELL // 2,
                self.origin[1] + row * xs.CELL + xs.CELL // 2)

    def left_press(self, column, row, brick):
        self.level.place(column, row, brick)
        xs.press(*self.cell_centre(column, row), 1, held_until=lambda: self.wait_level_shown(
            self.level, f"the brick placed at column {column}, row {row}"))
        log(f"left press on column {column}, row {row}")

    def middle_press(self, column, row):
        self.level.erase(column, row)
        xs.press(*self.cell_centre(column, row), 2, held_until=lambda: self.wait_level_shown(
            self.level, f"the cell at column {column}, row {row} erased"))
        log(f"middle press on column {column}, row {row}")

    def find_shift_down_tool(self):
        """The toolbar lies between the menu bar and the notebook, above the grid; its tools are
        coloured icons on grey. The second icon from the left is "Shift down grid"."""
        shot = self.shot()
        runs = xs.saturated_runs(shot, shot.y, self.origin[1] - 24)
        if len(runs) < 6:
            raise Failure(f"expected six toolbar icons above the grid, found runs {runs}")
        first, second = runs[0], runs[1]
        for run in (first, second):
            if not 16 <= run[1] - run[0] + 1 <= 48:
                raise Failure(f"toolbar icon runs of unexpected width: {runs}")
        column_x = (second[0] + second[1]) // 2
        rows = [sy for sy in range(shot.y, self.origin[1] - 24)
                if max(shot.pixel(column_x, sy)) - min(shot.pixel(column_x, sy)) >= 60]
        return column_x, (rows[0] + rows[-1]) // 2

    def menu_command(self, downs):
        """File menu item number downs + 1."""
        self.park()
        xs.keys("alt+f")
        xs.keys(*["Down"] * downs)
        xs.keys("Return")

    def save_as(self, path):
        self.menu_command(1)
        dialog = self.editor.wait_window("Save one player's current grid", timeout=30)
        xs.focus(dialog)
        xs.type_into_entry(self.editor, path, "the save dialog's name field")
        self.confirm(dialog, "Save one player's current grid")

    def confirm(self, dialog, title):
        """Return in the dialog's path field. GTK's file chooser ignores a Return that comes
        while its completion of the path is still running; if the dialog stays open, Return
        once more, as a user would."""
        for attempt in range(4):
            xs.keys("Return")
            try:
                self.editor.wait_window_gone(dialog, title, timeout=2 + 3 * attempt)
                return
            except Failure:
                if attempt == 3:
                    raise
                log(f"the dialog {title!r} is still open after Return; pressing Return again")
                xs.focus(dialog)

    def open_dialog(self):
        self.menu_command(0)
        dialog = self.editor.wait_window("Open a grid file", timeout=30)
        xs.focus(dialog)
        return dialog

    def open_file(self, path):
        dialog = self.open_dialog()
        xs.keys("ctrl+l")
        xs.type_into_entry(self.editor, path, "the open dialog's location field")
        self.confirm(dialog, "Open a grid file")

    def cancel_open(self):
        dialog = self.open_dialog()
        xs.keys("Escape")
        self.editor.wait_window_gone(dialog, "Open a grid file")

    def wait_file(self, path, expected, what, previous_stat=None):
        """Polls until the file holds exactly the expected bytes (and, when previous_stat is
        given, was written again since)."""
        state = {}

        def written():
            self.editor.check_alive(f"while waiting for {what}")
            try:
                stat = os.stat(path)
                with open(path, "rb") as f:
                    state["bytes"] = f.read()
            except FileNotFoundError:
                return False
            stamp = (stat.st_ino, stat.st_mtime_ns, stat.st_ctime_ns)
            state["stamp"] = stamp
            if previous_stat is not None and stamp == previous_stat:
                return False
            return state["bytes"] == expected

        try:
            xs.poll(what, written, timeout=20)
        except Failure as failure:
            raise Failure(f"{failure}: {path} holds {state.get('bytes')!r}, expected "
                          f"{expected!r}" + (" (the file was not written again)"
                                             if state.get("stamp") == previous_stat else ""))
        return state["stamp"]

    def check_error_log_empty(self):
        if not os.path.isfile(self.error_log):
            raise Failure(f"the error log file {self.error_log} does not exist")
        size = os.path.getsize(self.error_log)
        if size != 0:
            raise Failure(f"the error log file {self.error_log} is not empty ({size} bytes)")

    # -- the session -----------------------------------------------------------------------
    def run(self):
        # 1. The window, its size, the error log file.
        self.window = self.editor.wait_main_window(timeout=60)
        x, y, width, height = xs.geometry(self.window)
        if (width, height) != (1248, 912):
            raise Failure(f"the wxEditor window is {width}x{height}, expected 1248x912")
        log(f"window 'wxEditor' at {x},{y}, {width}x{height}")
        self.check_error_log_empty()
        self.park_at = (x + width - 40, y + height - 40)

        def grid_found():
            self.editor.check_alive("while waiting for the grid to be painted")
            try:
                return xs.find_grid_origin(self.shot())
            except Failure:
                return None

        self.origin = xs.poll("the empty grid to be painted", grid_found, timeout=30,
                              interval=0.2)
        log(f"grid's top-left corner at {self.origin[0]},{self.origin[1]}")

        # 2. Gold bricks, one of them in the last column; a ten points brick; erase a half.
        self.choose_brick(CATEGORY_MENUS.index("Rich brick"), RICH_ITEMS.index("Gold brick"),
                          "Gold brick")
        self.left_press(3, 2, GOLD)
        self.left_press(xs.COLUMNS - 1, 5, GOLD)
        self.choose_brick(CATEGORY_MENUS.index("Ten points"),
                          TEN_POINTS_ITEMS.index("Three times hit brick"),
                          "Three times hit brick")
        self.left_press(10, 8, THREE_TIMES_HIT)
        self.middle_press(4, 2)  # the right half of the first gold brick

        # 3. Shift down grid, on the toolbar.
        tool = self.find_shift_down_tool()
        log(f"'Shift down grid' tool at {tool[0]},{tool[1]}")
        xs.press(*tool, 1)
        self.level.shift_down()
        self.wait_level_shown(self.level, "the level shifted down by one row")
        xs.move(*self.park_at)  # away from the tool and its tooltip
        log("shifted the grid down")

        # 4 and 5. Save as, through the file dialog; the bytes follow from the actions above.
        expected = self.level.file_bytes()
        if expected != b"3 3 2 6\n6 19 2 6\n9 10 5 3\n":
            raise Failure(f"the session's own level model is off: {expected!r}")
        path = os.path.join(self.tmp, "level.grid")
        self.save_as(path)
        stamp = self.wait_file(path, expected, "the file written by 'Save as'")
        log(f"saved as {path}: {expected!r}")

        # 6. An unsaved edit, then Open: the file's level replaces it; save to the same file.
        saved_level = self.level.copy()
        self.left_press(15, 12, THREE_TIMES_HIT)
        self.open_file(path)
        self.level = saved_level
        self.wait_level_shown(self.level, "the opened file's level to replace the edited one")
        log("opened the file again")
        self.menu_command(2)
        stamp = self.wait_file(path, expected, "'Save to same file' after the Open", stamp)
        log("saved to the same file, bytes unchanged")

        # A cancelled Open keeps the level and the remembered file.
        self.cancel_open()
        self.wait_level_shown(self.level, "the level still shown after a cancelled Open")
        self.menu_command(2)
        self.wait_file(path, expected, "'Save to same file' after a cancelled Open", stamp)
        log("cancelled an Open: level kept, saved to the same file again, bytes unchanged")

        # 7. Screenshot, close, exit status.
        screenshot = os.path.join(self.artifacts, "e2e-session.png")
        self.shot(screenshot)
        log(f"screenshot: {screenshot}")

        # A fuller level for the README's picture: every kind of brick, opened like any file.
        showcase = os.path.join(self.tmp, "show.grid")
        shutil.copyfile(SHOWCASE, showcase)
        self.open_file(showcase)
        self.wait_level_shown(Level.from_file(showcase), "the showcase level")
        screenshot = os.path.join(self.artifacts, "e2e-showcase.png")
        self.shot(screenshot)
        log(f"screenshot of the showcase level: {screenshot}")
        self.check_error_log_empty()
        xs.request_close(self.window)
        self.editor.check_exit(timeout=30)
        log("closed; the editor ended with status 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    os.makedirs(args.artifacts, exist_ok=True)
    if not xs.display_ready():
        return 1
    session = Session(os.path.abspath(args.editor), os.path.abspath(args.runtime),
                      os.path.abspath(args.artifacts))
    try:
        session.run()
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        if session.editor.alive():
            try:
                xs.Shot(0, 0, 1600, 1200,
                        os.path.join(session.artifacts, "e2e-session-failure.png"))
            except Exception:  # the failure message above is what matters
                pass
        return 1
    finally:
        session.editor.stop()
        shutil.rmtree(session.tmp, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
