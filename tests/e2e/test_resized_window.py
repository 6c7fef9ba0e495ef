"""The main window made larger, as a user drags its corner: the trace fills
the larger area (more than 600 pixels of trace across), the right-hand panel
keeps its size at the right, F2 still saves the 344 x 303 picture, and the
next start opens the window at the size it was left at."""
import os
import time

from driver import (YELLOW, Tarvix, check, read_bmp, run, samples_at_rest, start_replay,
                    trace_vertices, vertices_missing, wait_for, wait_for_trace, xdotool)

SIZE = (1000, 700)
PANEL_WIDTH = 161
STRIP_HEIGHT = 60


def geometry(window):
    shell = dict(line.split("=") for line in
                 xdotool("getwindowgeometry", "--shell", window).split("\n"))
    return int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])


def yellow_columns(pixel, width, height):
    return sum(1 for x in range(width) if any(pixel(x, y) == YELLOW for y in range(height)))


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        wait_for_trace(app, trace_vertices(samples))
        menu = app.y - app.top
        _, _, before = read_bmp(app.grab("panel-before.bmp", 344, 0, PANEL_WIDTH, 303))
        xdotool("windowmove", "--sync", app.window, 0, 0)
        xdotool("windowsize", "--sync", app.window, *SIZE)
        wait_for(lambda: geometry(app.window) == (0, 0, *SIZE), f"the window at (0, 0) {SIZE}")
        app.x, app.top = 0, 0
        app.y = menu
        client_height = SIZE[1] - menu
        area = (SIZE[0] - PANEL_WIDTH, client_height - STRIP_HEIGHT)

        def filled():
            _, _, pixel = read_bmp(app.grab("screen-large.bmp", 0, 0, *area))
            return yellow_columns(pixel, *area) >= 600
        wait_for(filled, "a trace more than 600 pixels across", interval=0.3)
        # The right-hand panel's buttons, below its readout, as they were, at the right.
        _, _, after = read_bmp(app.grab("panel.bmp", area[0], 0, PANEL_WIDTH, 303))
        moved = [(x, y) for x in range(PANEL_WIDTH) for y in range(45, 225)
                 if before(x, y) != after(x, y)]
        check(not moved, f"the right-hand panel differs at {len(moved)} pixels, first {moved[:3]}")
        width, height, pixel = read_bmp(app.save_image("large.bmp"))
        check((width, height) == (344, 303), f"saved picture of {width} x {height}")
        missing = vertices_missing(pixel, trace_vertices(samples))
        check(not missing, f"{len(missing)} vertices not yellow in the saved picture")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()

    settings = open(os.path.join(workdir, "config", "Velkor", "Tarvix.conf")).read()
    check("[Window]" in settings and f"Width={SIZE[0]}" in settings,
          f"the size kept in the settings:\n{settings}")
    again = Tarvix(binary, ["--replay", os.path.join(workdir, "capture.bin")], workdir,
                   os.path.join(workdir, "config"))
    try:
        time.sleep(0.3)
        check(geometry(again.window)[2:] == SIZE,
              f"opened again at {geometry(again.window)[2:]}, not {SIZE}")
        again.exit()
    finally:
        again.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
