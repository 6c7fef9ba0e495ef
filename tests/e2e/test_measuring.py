"""Measuring in the window, as a bench user does it: F5 opens the
Measurements window, whose values (copied with Ctrl+C as numbers in base
units, the unit with the name) are those of the known signal; Ctrl+E exports
the trace on screen as CSV, read back and checked; "Single" (F6) with EXT on
a square wave holds one frame triggered on the edge its button shows, and
with no crossing says it waits for its trigger until Escape."""
import os
import subprocess
import time

from driver import (YELLOW, Tarvix, check, find_window, read_bmp, run, samples_at_rest,
                    start_replay, trace_vertices, wait_for, wait_for_trace, xdotool)

TRACE_AREA = (0, 0, 344, 303)


def clipboard():
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                            text=True, timeout=5)
    return result.stdout if result.returncode == 0 else ""


def measurements_of_a_square_wave(binary, workdir):
    # 211 Hz: the edges fall at changing places between samples, so the duty
    # cycle is known well enough to be given.
    app = Tarvix(binary, ["--signal", "square:211:0.5"], workdir,
                 os.path.join(workdir, "config"))
    try:
        time.sleep(1.0)  # connected, frames drawn
        app.key("F5")
        window = wait_for(lambda: find_window("Tarvix Measurements"), "the Measurements window")
        time.sleep(0.8)  # a few more frames

        def copied():
            # Values of a measured frame with every figure known (a frame
            # may leave the duty cycle open, its edges too close to call).
            app.key("ctrl+c", window=window)
            text = clipboard()
            rows = [line.split("\t") for line in text.splitlines()]
            known = all(len(row) == 2 and row[1] for row in rows)
            return text if known and "Frequency (Hz)" in dict(rows) else ""
        lines = dict(line.split("\t") for line in wait_for(copied, "copied values").splitlines())
        # Plain numbers a spreadsheet takes, in hertz, seconds, volts and per
        # cent; the input's range in words.
        check(lines.pop("Input") == "in range", f"input {lines}")
        values = {name: float(value) for name, value in lines.items()}
        check(abs(values["Frequency (Hz)"] - 211) <= 1.0, f"frequency {lines}")
        check(abs(values["Period (s)"] - 1 / 211) <= 0.000025, f"period {lines}")
        check(abs(values["Peak-to-peak (V)"] - 1.0) <= 0.05, f"pp {lines}")
        # Several whole periods are on screen: mean and RMS are taken over them.
        check(abs(values["RMS (whole periods) (V)"] - 0.5) <= 0.02, f"rms {lines}")
        check(abs(values["Duty cycle (%)"] - 50) <= 3, f"duty {lines}")
        check(app.exit() == 0, "exit status")
        with open(os.path.join(workdir, "config", "Velkor", "Tarvix.conf")) as f:
            settings = f.read()
        check("[Measurements]" in settings and "Open=true" in settings,
              f"its place is kept: {settings!r}")
        check("DevID" not in settings, "the Options dialog's values were not written")
    finally:
        app.kill()


def the_trace_exported(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        wait_for_trace(app, trace_vertices(samples))
        path = app.save_through_dialog("ctrl+e", "Export Trace", "trace.csv", 3000)
        with open(path, "rb") as f:
            lines = f.read().decode("ascii").split("\n")
        check(lines[0] == "time_s,volts" and lines[-1] == "" and len(lines) == 322,
              f"{len(lines)} lines, first {lines[0]!r}")
        for i, line in enumerate(lines[1:321]):
            time_s, volts = (float(field) for field in line.split(","))
            expected = (127 - samples[1 + i]) * 2.5 / 255
            check(abs(time_s - i * 0.0003125) < 1e-9, f"row {i}: time {time_s}")
            check(abs(volts - expected) < 1e-5, f"row {i}: {volts} V, not {expected}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


def trace(app):
    return read_bmp(app.grab("trace.bmp", *TRACE_AREA))[2]


def yellow_rows(pixel, x):
    return sum(1 for y in range(303) if pixel(x, y) == YELLOW)


def a_single_shot_on_ext(binary, workdir):
    app = Tarvix(binary, ["--signal", "square:200:0.8"], workdir,
                 os.path.join(workdir, "config2"))
    try:
        time.sleep(1.0)
        app.click(344 + 59, 243)  # "EXT"
        app.key("F6")

        def columns(pixel):
            return [[pixel(x, y) for y in range(303)] for x in range(12, 332, 7)]
        # Held once two pictures 0.7 s apart (more than two frames at "10ms")
        # are the same; it then stays so.
        last = [columns(trace(app))]

        def settled():
            time.sleep(0.7)
            now = trace(app)
            seen, last[0] = last[0], columns(now)
            return now if last[0] == seen else None
        held = [wait_for(settled, "the single shot's frame to be held")]
        for _ in range(2):
            time.sleep(0.5)
            held.append(trace(app))
        first = columns(held[0])
        for other in held[1:]:
            check(columns(other) == first, "the trace is held after the single shot")
        # The trace starts at the trigger: its first segment is the square's
        # edge, a long vertical run of yellow at the left end, and the edge
        # the rising button shows: the trace goes on at the square's top.
        check(max(yellow_rows(held[0], 12), yellow_rows(held[0], 13)) > 100,
              "the held frame starts at an edge")
        top = [y for y in range(303) if held[0](16, y) == YELLOW]
        check(top and max(top) < 151, f"the edge rises: the trace after it stands at {top}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


def shows_waiting(app):
    """Whether the trace area's top left corner says "Waiting for trigger":
    light letters on a black box."""
    _, _, pixel = read_bmp(app.grab("mark.bmp", 0, 0, 140, 20))
    return sum(1 for x in range(12, 130) for y in range(2, 18)
               if min(pixel(x, y)) > 200) > 40


def waiting_for_a_trigger(binary, workdir):
    """A level the signal never reaches: F6 waits and says so; Escape ends it."""
    app = Tarvix(binary, ["--signal", "dc::0.3"], workdir, os.path.join(workdir, "config3"))
    try:
        time.sleep(1.0)
        app.click(344 + 59, 243)  # "EXT"
        check(not shows_waiting(app), "no mark before the single shot")
        app.key("F6")
        wait_for(lambda: shows_waiting(app), "Waiting for trigger")
        app.key("Escape")
        wait_for(lambda: not shows_waiting(app), "the mark to go after Escape")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


def test(binary, workdir):
    for part, folder in ((measurements_of_a_square_wave, "a"), (the_trace_exported, "b"),
                         (a_single_shot_on_ext, "c"), (waiting_for_a_trigger, "d")):
        path = os.path.join(workdir, folder)
        os.mkdir(path)
        part(binary, path)


if __name__ == "__main__":
    raise SystemExit(run(test))
