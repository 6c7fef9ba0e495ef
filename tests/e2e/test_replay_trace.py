"""A replayed capture of chosen sample values, saved with F2 and a typed file
name: the saved picture's trace vertices stand where the samples say. Qt's
own options are left to Qt: the program starts with -style Fusion."""
from driver import check, check_saved_trace, run, samples_at_rest, start_replay, trace_vertices


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples, extra=["-style", "Fusion"])
    try:
        check_saved_trace(app, trace_vertices(samples), "trace.bmp")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
