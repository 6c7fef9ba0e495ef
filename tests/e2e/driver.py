"""Drives the built program as a user would, for the whole-program tests:
starts it on the X display the test runs under (xvfb-run), finds its window,
clicks and types with xdotool, grabs the screen with ImageMagick's import,
and reads BMP pictures and data files back. Standard library only."""
import os
import struct
import subprocess
import sys
import tempfile
import time

CLIENT_HEIGHT = 363          # the main window's client area below the menu bar
YELLOW = (255, 255, 0)       # the trace
CONTROL_PANEL = (344, 0)     # the right-hand panel's origin in the client area
BUTTONS = {                  # centres, in the right-hand panel
    "1s": (124, 115), "10ms": (28, 187), "100ms": (28, 155),
}
TIMEOUT = 10.0
# The main window's title: "Tarvix", or while a capture plays "Tarvix -
# playing NAME" (xdotool matches names as regular expressions).
MAIN_WINDOW = "Tarvix( - playing .+)?"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def xdotool(*args, timeout=TIMEOUT):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                            timeout=timeout)
    return result.stdout.strip()


def wait_for(condition, what, timeout=TIMEOUT, interval=0.05):
    """Polls `condition` until it returns something true (returned) or fails."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what}")


def find_window(name):
    """The first visible window of that name, or ""."""
    return xdotool("search", "--onlyvisible", "--name", f"^{name}$").split("\n")[0]


def pin_states(samples):
    """A read stream whose frames decode to `samples`: a marker, then 16
    clocked bits (four zeros, the sample, four zeros), and a closing marker."""
    stream = bytearray()
    for sample in samples:
        stream.append(0x20)
        for bit in range(16):
            one = 4 <= bit < 12 and (sample >> (11 - bit)) & 1
            stream.append(0x0C if one else 0x04)
            stream.append(0x00)
    stream.append(0x20)
    return bytes(stream)


def write_capture(path, samples):
    """A capture file of one acquisition cycle (32768 bytes) at "10ms" that
    decodes to `samples`; every cycle of the replay, however much it reads,
    starts at the frame's first byte."""
    stream = pin_states(samples)
    check(len(stream) <= 32768, "too many samples for one cycle")
    with open(path, "wb") as f:
        f.write(CAPTURE_MAGIC + struct.pack("<III", 1, 32768, 27200))
        f.write(stream + bytes(32768 - len(stream)))


CAPTURE_MAGIC = b"TARVIXCP"


def read_capture(path):
    """(frame length, baud rate, [frames]) of a capture file made by --capture:
    a 20-byte header (the magic, then version, frame length and baud rate as
    32-bit little-endian numbers) and the frames back to back."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == CAPTURE_MAGIC, f"{path} is no capture file")
    version, length, baud = struct.unpack_from("<III", data, 8)
    check(version == 1, f"{path}: version {version}")
    body = data[20:]
    check(length > 0 and len(body) % length == 0 and body, f"{path}: not whole frames")
    return length, baud, [body[i:i + length] for i in range(0, len(body), length)]


def decode_pin_states(data, zero_adjust=0):
    """The samples a cycle's pin states decode to and how many were stored: a
    byte with bit 5 set ends a frame and stores (accumulator >> 4) less the
    zero adjustment if 16 or more bits were clocked since the last marker; a
    byte with bit 2 set clocks in bit 3, the first bit weighing 0x8000."""
    samples = [0] * 1001
    bits = accumulator = stored = 0
    for byte in data:
        if stored == len(samples):
            break
        if byte & 0x20:
            if bits > 15:
                samples[stored] = ((accumulator >> 4) - zero_adjust) & 0xFF
                stored += 1
            bits = accumulator = 0
        elif byte & 0x04:
            if byte & 0x08:
                accumulator += 0x8000 >> (bits % 32)
            bits += 1
    return samples, stored


def data_file(path):
    """(header, rows) of a data file whose every line ends with CR LF."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    check(text.endswith("\r\n"), f"{path} ends with a whole line: {text[-20:]!r}")
    lines = text.split("\r\n")[:-1]
    check(all("\r" not in line and "\n" not in line for line in lines),
          "every line ends with CR LF, and only there")
    return lines[:6], lines[6:]


def recorder_value(samples):
    """A recorder row's value: 127 less the integer mean of samples 2 to 5."""
    return 127 - sum(samples[2:6]) // 4


def read_bmp(path):
    """(width, height, pixel(x, y) -> (r, g, b)) of an uncompressed 24- or
    32-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", f"{path} is no BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    check(bits in (24, 32), f"{path}: {bits} bits per pixel")
    step = bits // 8
    row = (width * step + 3) & ~3
    bottom_up = height > 0
    height = abs(height)

    def pixel(x, y):
        line = height - 1 - y if bottom_up else y
        at = offset + line * row + x * step
        b, g, r = data[at], data[at + 1], data[at + 2]
        return r, g, b

    return width, height, pixel


class Tarvix:
    """The program running in `workdir` with its settings in `config`, and
    `env` added to its environment; `title` is its window's (a recording
    viewer's: "FILE - Tarvix")."""

    def __init__(self, binary, args, workdir, config, env=None, title=MAIN_WINDOW):
        self.workdir = workdir
        env = dict(os.environ, XDG_CONFIG_HOME=config, **(env or {}))
        env.pop("QT_QPA_PLATFORM", None)
        # On a loaded machine the virtual display may still refuse the first
        # connection; a start that ends on that alone is tried again.
        for attempt in range(3):
            self.stderr = open(os.path.join(workdir, "stderr.log"), "wb")
            self.process = subprocess.Popen([binary, *args], cwd=workdir, env=env,
                                            stdout=subprocess.DEVNULL, stderr=self.stderr)
            self.window = wait_for(lambda: not self.alive() or find_window(title),
                                   f"the window {title}")
            if self.alive() or "cannot open the display" not in self.stderr_text() or attempt == 2:
                break
            self.stderr.close()
            time.sleep(1.0)
        check(self.alive(), "the program ended at start:\n" + self.stderr_text())
        time.sleep(0.3)  # mapped and painted
        shell = dict(line.split("=") for line in
                     xdotool("getwindowgeometry", "--shell", self.window).split("\n"))
        self.x = int(shell["X"])
        self.y = int(shell["Y"]) + int(shell["HEIGHT"]) - CLIENT_HEIGHT
        self.top = int(shell["Y"])

    def alive(self):
        return self.process.poll() is None

    def focus(self, window=None):
        xdotool("windowfocus", "--sync", window or self.window)

    def key(self, *keys, window=None):
        self.focus(window)
        xdotool("key", "--delay", 30, *keys)

    def type(self, text, window):
        self.focus(window)
        xdotool("type", "--delay", 20, text)

    def click(self, x, y):
        """A left click at (x, y) in the main window's client area."""
        xdotool("mousemove", "--sync", self.x + x, self.y + y)
        xdotool("click", 1)

    def press(self, button):
        px, py = BUTTONS[button]
        self.click(CONTROL_PANEL[0] + px, CONTROL_PANEL[1] + py)

    def start_recording(self):
        """Presses "1s" and returns the data file's path once the file is there."""
        data = os.path.join(self.workdir, "data.txt")
        self.press("1s")
        wait_for(lambda: os.path.exists(data), "the data file")
        return data

    def exit(self):
        """File, then the menu's last item (Exit), by the keyboard."""
        xdotool("mousemove", "--sync", self.x + 15, self.top + 8)
        xdotool("click", 1)
        time.sleep(0.4)  # the menu opens
        xdotool("key", "--delay", 50, "Up", "Return")
        return self.wait_exit()

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout)
        finally:
            self.stderr.close()

    def kill(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        self.stderr.close()

    def save_through_dialog(self, key, title, name, least_bytes):
        """`key` opens the save dialog `title`; the file name typed, Enter:
        returns the path once the file holds more than `least_bytes`."""
        path = os.path.join(self.workdir, name)
        self.key(key)
        dialog = wait_for(lambda: find_window(title), f"the {title} dialog")

        def written():
            return os.path.exists(path) and os.path.getsize(path) > least_bytes
        # On a loaded machine a dialog can be mapped before it takes the
        # focus, and the keys then go elsewhere: while it stays open without
        # having written the file, the name is typed again.
        for attempt in range(3):
            time.sleep(0.3 * (attempt + 1))
            self.key("ctrl+a", window=dialog)
            self.type(path, dialog)
            self.key("Return", window=dialog)
            try:
                wait_for(lambda: written() or not find_window(title), f"the file of {title}",
                         timeout=5.0)
            except Failure:
                continue
            if not written():
                wait_for(written, f"the file of {title} after its dialog closed "
                         f"(the folder holds {sorted(os.listdir(self.workdir))})", timeout=5.0)
            time.sleep(0.2)
            return path
        raise Failure(f"the {title} dialog stayed open without writing {name}, "
                      f"typed three times")

    def title(self):
        return xdotool("getwindowname", self.window)

    def open_through_dialog(self, key, title, path):
        """`key` opens the open dialog `title`; the path typed, Enter, until
        the dialog has closed."""
        self.key(key)
        dialog = wait_for(lambda: find_window(title), f"the {title} dialog")
        # As with the save dialogs, keys sent before the dialog took the
        # focus are typed again.
        for attempt in range(3):
            time.sleep(0.3 * (attempt + 1))
            self.key("ctrl+a", window=dialog)
            self.type(path, dialog)
            self.key("Return", window=dialog)
            try:
                wait_for(lambda: not find_window(title), f"the {title} dialog to close",
                         timeout=5.0)
                return
            except Failure:
                continue
        raise Failure(f"the {title} dialog stayed open, {path} typed three times")

    def save_image(self, name):
        """F2, a typed file name, Enter: returns the saved picture's path."""
        return self.save_through_dialog("F2", "Save Image", name, 54)

    def grab(self, name, x, y, width, height):
        """A BMP of a region of the client area as it is on the screen."""
        path = os.path.join(self.workdir, name)
        subprocess.run(["import", "-window", "root", "-crop",
                        f"{width}x{height}+{self.x + x}+{self.y + y}", "+repage",
                        "-type", "TrueColor", f"bmp3:{path}"], check=True, timeout=TIMEOUT)
        return path

    def stderr_text(self):
        with open(os.path.join(self.workdir, "stderr.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")


def write_recording(path, rows, date="16 Dec 2026 08:00:12", seconds=1, volts="0.01"):
    """A data file as the recorder writes it: the header, then `rows`, each
    a (number, value) pair, or text written as it is."""
    with open(path, "wb") as f:
        f.write((f"DATE: {date}\r\nTIME STEP: 1 = {seconds} s\r\n"
                 f"VOLTAGE STEP: 1 = {volts} V\r\n\r\nN    VALUE\r\n\r\n").encode())
        if isinstance(rows, bytes):
            f.write(rows)
        else:
            f.write("".join(f"{n} {value}\r\n" for n, value in rows).encode())


def svg_texts(path):
    """The texts an SVG picture draws, in order."""
    import xml.etree.ElementTree as ElementTree
    texts = []
    for element in ElementTree.parse(path).iter():
        if element.tag.endswith("}text") or element.tag == "text":
            texts.append("".join(element.itertext()))
    return texts


def samples_at_rest(count=941):
    """Sample values for a capture: a sawtooth from 60 to 179 in steps of 7,
    so each trace vertex stands at a known height."""
    return [60 + (i * 7) % 120 for i in range(count)]


def trace_vertices(samples, zero_adjust=0):
    """Where a free-running scope trace puts its 320 vertices: (12 + i,
    20 + samples[1 + i] less the zero adjustment)."""
    return [(12 + i, 20 + ((samples[1 + i] - zero_adjust) & 0xFF)) for i in range(320)]


def vertices_missing(pixel, vertices):
    """The vertices not drawn yellow. The polyline's very last point is left
    out of the check: like a GDI polyline, the flat-capped line may stop short
    of it."""
    return [(x, y) for x, y in vertices[:-1] if pixel(x, y) != YELLOW]


def start_replay(binary, workdir, samples, config=None, extra=()):
    """The program playing back a capture of `samples`, with its settings in
    `config` (a fresh folder in `workdir` by default) and `extra` arguments."""
    capture = os.path.join(workdir, "capture.bin")
    if not os.path.exists(capture):
        write_capture(capture, samples)
    return Tarvix(binary, [*extra, "--replay", capture], workdir,
                  config or os.path.join(workdir, "config"))


def wait_for_trace(app, vertices):
    """Waits until the trace area on the screen shows all `vertices` in yellow."""
    def drawn():
        _, _, pixel = read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))
        return not vertices_missing(pixel, vertices)
    wait_for(drawn, "the trace", interval=0.2)


def check_saved_trace(app, vertices, name):
    """Waits for the trace, saves it with F2 as `name` and checks that the
    saved 344 x 303 picture has every vertex in yellow."""
    wait_for_trace(app, vertices)
    width, height, pixel = read_bmp(app.save_image(name))
    check((width, height) == (344, 303), f"saved picture of {width} x {height}")
    missing = vertices_missing(pixel, vertices)
    check(not missing, f"{len(missing)} vertices not yellow, first {missing[:3]}")


def run(test):
    """Runs `test(binary, workdir)` in a fresh folder; exit status 0 or 1."""
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir:
        started = time.monotonic()
        try:
            test(binary, workdir)
        except Failure as failure:
            print(f"FAIL: {failure}")
            for log in ("stderr.log",):
                full = os.path.join(workdir, log)
                if os.path.exists(full):
                    print(f"--- {log}:\n" + open(full, errors="replace").read())
            return 1
        print(f"ok ({time.monotonic() - started:.1f} s)")
        return 0
