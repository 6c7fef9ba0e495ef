"""A zero adjustment typed into the Options dialog and confirmed with OK is
kept: after a restart the trace stands that many pixels higher."""
import time

from driver import (check, find_window, read_bmp, run, samples_at_rest, start_replay,
                    trace_vertices, vertices_missing, wait_for, wait_for_trace)

ZERO_ADJUST = 10


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        wait_for_trace(app, trace_vertices(samples))
        app.key("F12")
        options = wait_for(lambda: find_window("Options"), "the Options dialog")
        time.sleep(0.3)
        app.key("Tab", "ctrl+a", window=options)  # from Device ID to Zero adjust
        app.type(str(ZERO_ADJUST), options)
        app.key("Return", window=options)
        wait_for(lambda: not find_window("Options"), "OK to close the dialog")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()

    app = start_replay(binary, workdir, samples)  # the same settings folder
    try:
        moved = trace_vertices(samples, ZERO_ADJUST)
        wait_for_trace(app, moved)
        _, _, pixel = read_bmp(app.save_image("adjusted.bmp"))
        missing = vertices_missing(pixel, moved)
        check(not missing, f"{len(missing)} vertices not where they should be, first {missing[:3]}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
