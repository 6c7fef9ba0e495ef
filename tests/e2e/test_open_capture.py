"""File > Open capture... in the running window: the sample capture plays in
place of the live (simulated) instrument, the title names it, and File >
Close capture (Ctrl+W) gives the simulator back, with no restart.
    test_open_capture.py TARVIX SAMPLE_CAPTURE"""
import os
import sys

from driver import (YELLOW, Tarvix, check, decode_pin_states, read_bmp, read_capture, run,
                    trace_vertices, wait_for)


def screen(app):
    return read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))[2]


def longest_yellow_run(pixel):
    """The longest vertical run of yellow in any column of the trace: a
    square wave's edges span the screen, a 50 Hz sine's steps stay small."""
    longest = 0
    for x in range(12, 332):
        run_length = 0
        for y in range(303):
            run_length = run_length + 1 if pixel(x, y) == YELLOW else 0
            longest = max(longest, run_length)
    return longest


def capture_shown(pixel, traces):
    """Whether the trace is one of the capture's frames, vertex for vertex
    (a steep segment's vertex may be drawn a pixel off; the last is left out)."""
    return any(all(YELLOW in (pixel(x, y - 1), pixel(x, y), pixel(x, y + 1))
                   for x, y in trace[:-1]) for trace in traces)


def test(binary, workdir):
    sample = os.path.abspath(sys.argv[2])
    _, _, frames = read_capture(sample)
    traces = [trace_vertices(decode_pin_states(frame)[0]) for frame in frames]
    app = Tarvix(binary, ["--signal", "square:200:0.8"], workdir, os.path.join(workdir, "config"))
    try:
        check(app.title() == "Tarvix", f"title {app.title()!r}")
        wait_for(lambda: longest_yellow_run(screen(app)) > 100, "the simulator's square wave",
                 interval=0.2)

        app.open_through_dialog("ctrl+shift+o", "Open Capture", sample)
        wait_for(lambda: app.title() == "Tarvix - playing sample-capture.bin",
                 "the title naming the capture")
        wait_for(lambda: capture_shown(screen(app), traces), "a frame of the capture", interval=0.2)
        check(longest_yellow_run(screen(app)) < 60, "the square wave is gone")

        app.key("ctrl+w")  # File > Close capture
        wait_for(lambda: app.title() == "Tarvix", "the title without the capture")
        wait_for(lambda: longest_yellow_run(screen(app)) > 100,
                 "the simulator's square wave again", interval=0.2)
        check(not capture_shown(screen(app), traces), "the capture's frames are gone")
        check(app.exit() == 0, "exit status")
        check("rror" not in app.stderr_text(), f"stderr: {app.stderr_text()}")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
