"""Trigger position and mode in the window, driven as a user would: EXT,
then Scope > Trigger position > 50 % by the keyboard puts the sine's rising
crossing of 0 V in the middle of the trace; Scope > Normal trigger with the
level moved above the signal keeps the last triggered trace, marked
"Waiting for trigger"; Scope > Auto trigger draws free running again."""
import os
import time

from driver import CONTROL_PANEL, YELLOW, Tarvix, check, read_bmp, run, wait_for

EXT = (59, 243)            # in the right-hand panel
LEVEL_THUMB = (100, 266)   # the level's track bar's thumb, at its start
ZERO_VOLTS_Y = 20 + 127    # the trace's height at 0 V


def column_heights(app, name="trace.bmp"):
    """The mean height of the yellow pixels in each column of the trace area."""
    _, _, pixel = read_bmp(app.grab(name, 0, 0, 344, 303))
    heights = {}
    for x in range(12, 332):
        ys = [y for y in range(20, 277) if pixel(x, y) == YELLOW]
        if ys:
            heights[x] = sum(ys) / len(ys)
    return heights, pixel


def waiting_mark(pixel):
    """White letters in the box at the top left of the grid."""
    return sum(1 for x in range(12, 120) for y in range(2, 18) if min(pixel(x, y)) > 180)


def rising_at_middle(app):
    heights, _ = column_heights(app)
    middle = 12 + 160
    if not all(x in heights for x in (middle - 4, middle, middle + 4)):
        return False
    # Rising voltage: the trace goes up the screen through 0 V.
    return (abs(heights[middle] - ZERO_VOLTS_Y) <= 14 and
            heights[middle - 4] > heights[middle] > heights[middle + 4])


def choose_in_scope_menu(app, *keys):
    app.key("alt+s")
    time.sleep(0.4)
    app.key(*keys)
    time.sleep(0.3)


def test(binary, workdir):
    app = Tarvix(binary, ["--signal", "sine:50:1"], workdir, os.path.join(workdir, "config"))
    try:
        wait_for(lambda: len(column_heights(app)[0]) > 300, "the trace", interval=0.2)
        app.click(CONTROL_PANEL[0] + EXT[0], CONTROL_PANEL[1] + EXT[1])
        # Trigger position: its submenu, then 0, 10, 25, 50 %.
        choose_in_scope_menu(app, "p")
        app.key("Down", "Down", "Down", "Return")
        for _ in range(10):  # every frame, as frames come
            wait_for(lambda: rising_at_middle(app), "the rising crossing at the middle",
                     interval=0.2)

        choose_in_scope_menu(app, "n")
        # The level to the top (its thumb clicked, then Home): above the 1 V
        # sine, no frame crosses it.
        app.click(CONTROL_PANEL[0] + LEVEL_THUMB[0], CONTROL_PANEL[1] + LEVEL_THUMB[1])
        app.key("Home")
        wait_for(lambda: waiting_mark(column_heights(app)[1]) > 10, "Waiting for trigger",
                 interval=0.2)
        held, _ = column_heights(app, "held.bmp")
        time.sleep(1.0)
        again, _ = column_heights(app, "again.bmp")
        check(held == again, "the last triggered trace stays while waiting")
        check(rising_at_middle(app), "the held trace is the last triggered one")

        choose_in_scope_menu(app, "a")
        wait_for(lambda: waiting_mark(column_heights(app)[1]) == 0, "the mark gone in Auto",
                 interval=0.2)
        wait_for(lambda: column_heights(app, "free.bmp")[0] != held, "free-running traces",
                 interval=0.2)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
