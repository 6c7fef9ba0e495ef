"""Zoom and pan over a held frame, as a user drives them: OFF holds the
trace; a click on it and + twice zoom in (a line at the top says which
samples are shown), Right pans to later samples, Home gives the trace's own
view back pixel for pixel, the wheel zooms too, and ON goes live again."""
import time

from driver import check, read_bmp, run, samples_at_rest, start_replay, trace_vertices, \
    wait_for, wait_for_trace, xdotool

POWER_OFF = (475, 337)
POWER_ON = (451, 336)


def picture(app, name="zoom.bmp"):
    _, _, pixel = read_bmp(app.grab(name, 0, 0, 344, 303))
    return [pixel(x, y) for y in range(303) for x in range(344)]


def zoom_line(app):
    _, _, pixel = read_bmp(app.grab("line.bmp", 0, 0, 344, 20))
    return sum(1 for x in range(12, 250) for y in range(2, 18)
               if pixel(x, y)[1] > 180 and max(pixel(x, y)[0], pixel(x, y)[2]) < 100)


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        wait_for_trace(app, trace_vertices(samples))
        app.click(*POWER_OFF)
        time.sleep(0.5)
        own = picture(app, "own.bmp")
        app.click(170, 150)
        app.key("plus", "plus")
        wait_for(lambda: zoom_line(app) > 10, "the line saying which samples are shown",
                 interval=0.2)
        zoomed = picture(app)
        check(zoomed != own, "the trace zoomed")
        app.key("Right")
        wait_for(lambda: picture(app) != zoomed, "the view panned", interval=0.2)
        app.key("Home")
        wait_for(lambda: picture(app) == own, "the trace's own view again", interval=0.2)
        check(zoom_line(app) == 0, "no zoom line in the own view")
        xdotool("mousemove", "--sync", app.x + 100, app.y + 150)
        xdotool("click", "4")  # the wheel, away from the user: in
        wait_for(lambda: zoom_line(app) > 10, "zoomed by the wheel", interval=0.2)
        app.click(*POWER_ON)
        wait_for(lambda: zoom_line(app) == 0, "the live trace", interval=0.2)
        wait_for_trace(app, trace_vertices(samples))
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
