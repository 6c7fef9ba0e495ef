"""On an 800 x 480 screen (a Raspberry Pi panel; the test runs on such a
virtual display): the main window fits, the Measurements window (F5) opens
whole on the screen without covering the menus and the right-hand panel, and a place
it was left at on a larger monitor, off this screen, counts for nothing: it
opens again as the first time."""
import os

from driver import Tarvix, check, find_window, run, wait_for, write_capture, samples_at_rest, xdotool

SCREEN = (800, 480)


def geometry(window):
    shell = dict(line.split("=") for line in
                 xdotool("getwindowgeometry", "--shell", window).split("\n"))
    return int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])


def on_screen(place):
    x, y, width, height = place
    return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def check_controls_free(app, placed):
    """The menu bar and the right-hand panel stay in view (the window, taller
    than the trace it covers, may reach down over the divider's panel)."""
    menu = (app.x, app.top, 505, app.y - app.top)
    controls = (app.x + 344, app.y, 161, 303)
    for name, area in (("menus", menu), ("controls", controls)):
        check(not overlaps(placed, area), f"the Measurements window {placed} covers the {name}")


def measurements(app):
    return wait_for(lambda: find_window("Tarvix Measurements"), "the Measurements window")


def test(binary, workdir):
    capture = os.path.join(workdir, "capture.bin")
    write_capture(capture, samples_at_rest())
    config = os.path.join(workdir, "config")
    app = Tarvix(binary, ["--replay", capture], workdir, config)
    try:
        main = geometry(app.window)
        check(on_screen(main), f"the main window {main} on the {SCREEN} screen")
        app.key("F5")
        window = measurements(app)
        placed = wait_for(lambda: geometry(window) if on_screen(geometry(window)) else None,
                          f"the Measurements window on the screen, not at {geometry(window)}")
        check_controls_free(app, placed)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()

    # Left on a larger monitor at (1500, 900): opened again, it is pulled
    # whole onto this screen.
    settings = os.path.join(config, "Velkor", "Tarvix.conf")
    with open(settings) as f:
        text = f.read()
    check("[Measurements]" in text and "Open=true" in text, f"its place is kept: {text!r}")
    with open(settings, "w") as f:
        f.write("[Measurements]\nOpen=true\nLeft=1500\nTop=900\n")
    app = Tarvix(binary, ["--replay", capture], workdir, config)
    try:
        window = measurements(app)
        placed = wait_for(lambda: geometry(window) if on_screen(geometry(window)) else None,
                          f"the restored window on the screen, not at {geometry(window)}")
        check(on_screen(geometry(app.window)), "the main window on the screen")
        check(placed[2] > 100 and placed[3] > 100, f"the restored window whole: {placed}")
        check_controls_free(app, placed)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
