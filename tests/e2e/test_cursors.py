"""View > Cursors (F8) as a user drives it: the two time cursors (cyan) and
two voltage cursors (magenta) appear over the trace, a time cursor is
dragged with the mouse, another chosen with its number key and moved with
Shift+Right, a voltage cursor moved with Up; F8 again takes them away."""
import time

from driver import check, read_bmp, run, samples_at_rest, start_replay, trace_vertices, \
    wait_for, wait_for_trace, xdotool

CYAN = (0, 255, 255)
MAGENTA = (255, 0, 255)


def shown(app):
    _, _, pixel = read_bmp(app.grab("cursors.bmp", 0, 0, 344, 303))
    return pixel


def column(pixel, x, colour):
    return sum(1 for y in range(60, 270) if pixel(x, y) == colour)


def row(pixel, y, colour):
    return sum(1 for x in range(12, 200) if pixel(x, y) == colour)


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        wait_for_trace(app, trace_vertices(samples))
        app.key("F8")
        # t1 two divisions in (x 76), t2 two from the right (x 268); v1 at
        # 0.5 V (y 96), v2 at -0.5 V (y 198).
        wait_for(lambda: column(shown(app), 76, CYAN) > 100 and column(shown(app), 268, CYAN) > 50,
                 "the time cursors", interval=0.2)
        check(row(shown(app), 96, MAGENTA) > 50 and row(shown(app), 198, MAGENTA) > 50,
              "the voltage cursors")

        xdotool("mousemove", "--sync", app.x + 76, app.y + 160)
        xdotool("mousedown", "1")
        for x in (100, 130, 150):
            xdotool("mousemove", "--sync", app.x + x, app.y + 160)
        xdotool("mouseup", "1")
        wait_for(lambda: column(shown(app), 150, CYAN) > 150 and column(shown(app), 76, CYAN) < 20,
                 "t1 dragged to x 150", interval=0.2)

        app.key("2", "shift+Right", "shift+Right")
        wait_for(lambda: column(shown(app), 288, CYAN) > 150, "t2 moved twenty points right",
                 interval=0.2)
        app.key("3", "shift+Up")
        wait_for(lambda: row(shown(app), 86, MAGENTA) > 100, "v1 raised ten values",
                 interval=0.2)

        app.key("F8")
        wait_for(lambda: column(shown(app), 150, CYAN) == 0 and row(shown(app), 86, MAGENTA) == 0,
                 "the cursors gone", interval=0.2)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
