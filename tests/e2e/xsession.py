"""Drives the built editor from outside its process: X input through xdotool, screenshots through
ImageMagick, a close request through Xlib, the log window's text through the clipboard (xclip).
Shared by the end-to-end session and the install and package tests.

Every wait polls with a deadline and raises Failure with a message that says what did not happen.
"""

import ctypes
import ctypes.util
import os
import subprocess
import time

BACKGROUND = (0x4F, 0x50, 0x49)  # the grid panel's colour, shown by every empty cell
CELL = 48
COLUMNS, ROWS = 20, 15


class Failure(Exception):
    pass


_START = time.monotonic()


def log(message):
    print(f"[{time.monotonic() - _START:6.1f} s] {message}", flush=True)


def run(*args, check=True, timeout=30):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise Failure(f"command {' '.join(args)!r} failed ({result.returncode}): "
                      f"{result.stderr.strip()}")
    return result


def poll(what, predicate, timeout, interval=0.1):
    """Calls predicate until it returns something true; returns that value or raises Failure."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def pause(seconds=0.15):
    """A short gap between two input events (menus and buttons need distinct events), never a
    stand-in for a check."""
    time.sleep(seconds)


def display_ready():
    """The tests need an X display of 1600x1200; says so when there is none."""
    if os.environ.get("DISPLAY"):
        return True
    print("FAIL: no DISPLAY; run under xvfb-run -s '-screen 0 1600x1200x24'")
    return False


GtkStartFailure = "Unable to initialize GTK+"


class Editor:
    """One running editor process and its main window."""

    def __init__(self, command, cwd, env, output_path):
        self.start_args = (command, cwd, env, output_path)
        self.output = None
        self.start()
        self.window = None

    def start(self):
        command, cwd, env, output_path = self.start_args
        if self.output is not None:
            self.output.close()
        self.output = open(output_path, "wb")
        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=self.output,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    # -- process ----------------------------------------------------------------------------
    def alive(self):
        return self.proc.poll() is None

    def check_alive(self, during):
        if not self.alive():
            raise Failure(f"the editor ended with status {self.proc.returncode} {during}; "
                          f"its last output:\n{self.output_tail()}")

    def output_tail(self, lines=25):
        """The last lines the editor wrote on its standard output and error."""
        self.output.flush()
        with open(self.output.name, "rb") as f:
            text = f.read().decode(errors="replace")
        return "\n".join(text.splitlines()[-lines:])

    def check_exit(self, timeout=30):
        status = self.wait_exit(timeout)
        if status != 0:
            raise Failure(f"the editor ended with status {status} after the close request; "
                          f"its last output:\n{self.output_tail()}")

    def stop(self):
        """Last resort after a failure: ends our own editor process."""
        if self.alive():
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.output.close()

    # -- windows ----------------------------------------------------------------------------
    def find_windows(self, title_regex):
        result = run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                     "--name", title_regex, check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, title, timeout=60):
        regex = "^" + title + "$"

        def found():
            self.check_alive(f"while waiting for the window {title!r}")
            windows = self.find_windows(regex)
            return windows[0] if windows else None

        return poll(f"the visible window {title!r}", found, timeout)

    def wait_window_gone(self, window, title, timeout=30):
        def gone():
            self.check_alive(f"while waiting for the window {title!r} to close")
            return window not in self.find_windows(".*")

        poll(f"the window {title!r} to close", gone, timeout)

    def wait_main_window(self, timeout=60):
        # Xvfb now and then drops a connection made right after other clients went away (about
        # one start in forty here): GTK then cannot start and the editor ends at once. That is
        # the test display's doing, so such a start is tried again; any other failure counts.
        for attempt in range(3):
            try:
                self.window = self.wait_window("wxEditor", timeout)
                return self.window
            except Failure:
                if attempt == 2 or self.alive() or GtkStartFailure not in self.output_tail():
                    raise
                log("GTK could not reach the display; starting the editor again")
                self.start()

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the editor did not end within {timeout} s after the close request")


def geometry(window):
    """(x, y, width, height) of a window on the screen."""
    values = {}
    for line in run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


# -- input --------------------------------------------------------------------------------------
def focus(window):
    run("xdotool", "windowfocus", "--sync", str(window))


def pointer():
    values = {}
    for line in run("xdotool", "getmouselocation", "--shell").stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"]


def move(x, y):
    # --sync waits for the pointer to move, and waits 15 s when it is already there.
    if pointer() != (x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y))
    if pointer() != (x, y):
        raise Failure(f"the pointer did not move to {x},{y}")


DOUBLE_CLICK_TIME = 0.45  # above GTK's 400 ms
DOUBLE_CLICK_DISTANCE = 6  # above GTK's 5 pixels
_last_press = {"at": None, "button": None, "time": 0.0}


def press(x, y, button, held_until=None):
    """Press, hold, release: the editor reads the live button state in its handler, so the button
    stays down until held_until() returns true (polled), or briefly without it. A press close in
    time and place to the last one of the same button waits first, so that no two make a double
    click."""
    move(x, y)
    last = _last_press
    if (last["button"] == button and last["at"] is not None
            and abs(last["at"][0] - x) <= DOUBLE_CLICK_DISTANCE
            and abs(last["at"][1] - y) <= DOUBLE_CLICK_DISTANCE):
        pause(max(0.0, last["time"] + DOUBLE_CLICK_TIME - time.monotonic()))
    run("xdotool", "mousedown", str(button))
    _last_press.update(at=(x, y), button=button, time=time.monotonic())
    try:
        if held_until is not None:
            held_until()
        else:
            pause(0.1)
    finally:
        run("xdotool", "mouseup", str(button))


def keys(*names, gap=0.05):
    for name in names:
        run("xdotool", "key", name)
        pause(gap)


def type_text(text, delay_ms=10):
    run("xdotool", "type", "--delay", str(delay_ms), text, timeout=30 + len(text))


def type_into_entry(editor, text, what):
    """Replaces the text of the focused entry with `text`, then reads it back through the
    clipboard (select all, copy, xclip) until it holds exactly that. GTK's file name completion
    can swallow a character typed while it inserts a completion; then the text is typed again,
    more slowly each time."""
    seen = None
    for delay_ms in (10, 40, 100):
        keys("ctrl+a")
        type_text(text, delay_ms)
        keys("ctrl+a", "ctrl+c")

        def copied():
            editor.check_alive(f"while typing into {what}")
            result = run("xclip", "-o", "-selection", "clipboard", check=False, timeout=10)
            return result.stdout if result.returncode == 0 else None

        try:
            seen = poll(f"the text of {what} on the clipboard", lambda: copied() == text,
                        timeout=3)
        except Failure:
            seen = copied()
            log(f"{what} holds {seen!r} after typing {text!r}; typing it again")
            continue
        # The selection made for the copy goes, so that Return acts on the text alone.
        keys("End")
        return
    raise Failure(f"{what} holds {seen!r}, not the typed {text!r}")


def request_close(window):
    """Sends WM_DELETE_WINDOW, what a window manager's close button sends. xdotool 3.20160805
    has no such subcommand (its windowkill cuts the client's connection), so Xlib is called
    directly."""
    libname = ctypes.util.find_library("X11") or "libX11.so.6"
    x11 = ctypes.CDLL(libname)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display to send the close request")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = display
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent refused the close request")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


# -- screen -------------------------------------------------------------------------------------
class Shot:
    """A screenshot of a rectangle of the screen, as RGB pixels."""

    def __init__(self, x, y, width, height, png_path=None):
        self.x, self.y, self.width, self.height = x, y, width, height
        crop = f"{width}x{height}+{x}+{y}"
        ppm = subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-depth", "8",
                              "ppm:-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=60)
        if ppm.returncode != 0:
            raise Failure(f"screenshot failed: {ppm.stderr.decode(errors='replace').strip()}")
        self.pixels = self._parse_ppm(ppm.stdout)
        if png_path:
            subprocess.run(["convert", "ppm:-", png_path], input=ppm.stdout, check=True,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def _parse_ppm(self, data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Failure("screenshot is not an 8-bit PPM")
        width, height = int(fields[1]), int(fields[2])
        if (width, height) != (self.width, self.height):
            raise Failure(f"screenshot is {width}x{height}, expected {self.width}x{self.height}")
        return data[pos + 1:pos + 1 + 3 * width * height]

    def pixel(self, sx, sy):
        """Colour at a screen position inside the shot."""
        i = 3 * ((sy - self.y) * self.width + (sx - self.x))
        return tuple(self.pixels[i:i + 3])


def shoot_window(window, png_path=None):
    x, y, width, height = geometry(window)
    return Shot(x, y, width, height, png_path)


def find_grid_origin(shot):
    """Screen position of the grid's top-left corner: the first pixel, row by row, that starts a
    960 x 720 rectangle of the grid colour while an empty grid is shown."""
    w = COLUMNS * CELL
    h = ROWS * CELL
    for sy in range(shot.y, shot.y + shot.height - h + 1):
        for sx in range(shot.x, shot.x + shot.width - w + 1):
            if shot.pixel(sx, sy) != BACKGROUND:
                continue
            corners = [(sx + w - 1, sy), (sx, sy + h - 1), (sx + w - 1, sy + h - 1),
                       (sx + w // 2, sy + h // 2)]
            if all(shot.pixel(*c) == BACKGROUND for c in corners):
                return sx, sy
    raise Failure("no empty 960 x 720 grid of colour #4f5049 found in the window")


def cell_fill(shot, origin, column, row):
    """Share of the cell's pixels that are not the grid colour (0 = empty cell)."""
    x0 = origin[0] + column * CELL
    y0 = origin[1] + row * CELL
    other = 0
    for sy in range(y0, y0 + CELL, 3):
        for sx in range(x0, x0 + CELL, 3):
            if shot.pixel(sx, sy) != BACKGROUND:
                other += 1
    return other / (16 * 16)


def saturated_runs(shot, top, bottom, min_saturation=60, max_gap=3):
    """Horizontal runs of screen columns that hold strongly coloured pixels between the rows top
    and bottom (exclusive): the toolkit's widgets are grey, the toolbar icons are coloured."""
    columns = []
    for sx in range(shot.x, shot.x + shot.width):
        for sy in range(top, bottom):
            r, g, b = shot.pixel(sx, sy)
            if max(r, g, b) - min(r, g, b) >= min_saturation:
                columns.append(sx)
                break
    runs = []
    for sx in columns:
        if runs and sx - runs[-1][1] <= max_gap + 1:
            runs[-1][1] = sx
        else:
            runs.append([sx, sx])
    return [tuple(r) for r in runs]


def wait_grid_and_toolbar(editor, window):
    """Waits for the empty grid to be painted and checks the six toolbar icons above it: the
    toolkit's widgets are grey, the editor's icons coloured. Returns the grid's origin."""
    def painted():
        editor.check_alive("while waiting for the grid to be painted")
        try:
            shot = shoot_window(window)
            return shot, find_grid_origin(shot)
        except Failure:
            return None

    shot, origin = poll("the empty grid to be painted", painted, timeout=30, interval=0.2)
    icons = saturated_runs(shot, shot.y, origin[1] - 24)
    if len(icons) != 6:
        raise Failure(f"expected the six toolbar icons above the grid, found {icons}")
    return origin


def read_log_window(editor, window):
    """The text of the log window, which fills the bottom of the main window: a press in it, then
    select all and copy, and the clipboard read back with xclip."""
    x, y, width, height = geometry(window)
    press(x + width - 40, y + height - 40, 1)
    keys("ctrl+a", "ctrl+c")

    def copied():
        editor.check_alive("while reading the log window")
        result = run("xclip", "-o", "-selection", "clipboard", check=False, timeout=10)
        return result.stdout if result.returncode == 0 and result.stdout else None

    return poll("the log window's text on the clipboard", copied, timeout=10, interval=0.2)
