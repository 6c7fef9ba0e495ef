"""A whole session by the keyboard alone, on the simulated 50 Hz sine: a
time base by the arrow keys, the 1:10 divider, a recording started at 1 s and
ended by a time base, Single from the Scope menu by its letters, OFF and ON,
the About box closed by Escape, and Exit from the File menu by its letters.
What happened is read from the trace on the screen and from the data file."""
import os
import time

from driver import YELLOW, Tarvix, check, data_file, find_window, read_bmp, run, wait_for, xdotool

MIDDLE = 20 + 127  # where 0 V is drawn


def trace_heights(app):
    """The mean height of the yellow trace in each column of its 320, from
    the screen; None where a column has no trace."""
    _, _, pixel = read_bmp(app.grab("trace.bmp", 0, 0, 344, 303))
    heights = []
    for x in range(12, 332):
        ys = [y for y in range(303) if pixel(x, y) == YELLOW]
        heights.append(sum(ys) / len(ys) if ys else None)
    return heights


def rising_crossings(heights):
    """How often the voltage rises through 0 V across the trace: a higher
    voltage is drawn higher, so the height falls through the middle."""
    levels = [h for h in heights if h is not None]
    return sum(1 for a, b in zip(levels, levels[1:]) if a > MIDDLE >= b)


def wait_for_periods(app, low, high, what):
    """Waits for a trace showing `low` to `high` periods of the sine."""
    def shown():
        count = rising_crossings(trace_heights(app))
        return count if low <= count <= high else None
    return wait_for(shown, what, timeout=10, interval=0.3)


def held(app, seconds=1.5):
    """Whether the trace stays the same for `seconds` (longer than a frame)."""
    before = trace_heights(app)
    time.sleep(seconds)
    return trace_heights(app) == before


def press(app, *keys):
    app.key(*keys)


def menu(app, title_letter, item_letter):
    """Alt and the menu's letter, then the item's letter in the open menu."""
    before = set(xdotool("search", "--onlyvisible", "--classname", "tarvix").split())
    app.key(f"alt+{title_letter}")
    wait_for(lambda: set(xdotool("search", "--onlyvisible", "--classname",
                                 "tarvix").split()) - before, "the menu to open")
    xdotool("key", item_letter)


def test(binary, workdir):
    app = Tarvix(binary, ["--signal", "sine:50:1.0"], workdir, os.path.join(workdir, "config"))
    data = os.path.join(workdir, "data.txt")
    try:
        # 10 ms/div: five periods across. The window opens with the focus on
        # the pressed time base; Right presses 5 ms/div: two and a half.
        wait_for_periods(app, 4, 6, "five periods at 10 ms/div")
        press(app, "Right")
        wait_for_periods(app, 2, 3, "two and a half periods at 5 ms/div")

        # Tab to the input divider (past sync, edge and level), Right: 1:10.
        press(app, "Tab", "Tab", "Tab", "Tab", "Right")
        # Back to the time bases, up to 50 ms/div and on up to the recorder's
        # 3 s: a recording starts; Right: 1 s, a new one.
        press(app, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Up", "Up", "Right")
        wait_for(lambda: os.path.exists(data) and len(data_file(data)[1]) >= 3, "three rows",
                 timeout=10)
        # Down: 30 ms/div ends the recording, and the trace comes back.
        press(app, "Down")
        wait_for_periods(app, 13, 17, "fifteen periods at 30 ms/div")
        header, rows = data_file(data)
        check(header[1:3] == ["TIME STEP: 1 = 1 s", "VOLTAGE STEP: 1 = 0.1 V"],
              f"the recording at 1 s through 1:10: {header!r}")
        check(rows[:3] == [f"{n} {rows[n - 1].split()[1]}" for n in (1, 2, 3)],
              f"rows numbered from 1: {rows!r}")
        time.sleep(1.5)
        check(len(data_file(data)[1]) == len(rows), "the recording ended with the time base")

        # Scope > Single by its letters: one frame, then OFF; the trace holds.
        menu(app, "s", "i")
        wait_for(lambda: held(app), "the trace held after Single")
        check(held(app), "the trace stays held")
        # Tab to the power buttons (past sync, edge, level and divider):
        # the stop is OFF, pressed by Single. Left: ON, the trace moves.
        press(app, "Tab", "Tab", "Tab", "Tab", "Tab", "Left")
        wait_for(lambda: not held(app, 1.0), "the trace moving again after ON")
        # Right: OFF holds it, Left: ON moves it again.
        press(app, "Right")
        wait_for(lambda: held(app), "the trace held after OFF")
        press(app, "Left")
        wait_for(lambda: not held(app, 1.0), "the trace moving after ON")
        wait_for_periods(app, 13, 17, "still 30 ms/div")

        # Help > About by its letters; Escape closes it.
        menu(app, "h", "a")
        about = wait_for(lambda: find_window("About"), "the About box")
        app.key("Escape", window=about)
        wait_for(lambda: not find_window("About"), "the About box closed by Escape")

        # File > Exit by its letters.
        menu(app, "f", "x")
        check(app.wait_exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
