"""A zero adjustment typed into the Options dialog and confirmed with OK is
kept: after a restart the trace stands that many pixels higher."""
import time

from driver import (check, check_saved_trace, find_window, run, samples_at_rest, start_replay,
                    trace_vertices, wait_for, wait_for_trace)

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
        check_saved_trace(app, trace_vertices(samples, ZERO_ADJUST), "adjusted.bmp")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
