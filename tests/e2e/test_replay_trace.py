"""A replayed capture of chosen sample values, saved with F2 and a typed file
name: the saved picture's trace vertices stand where the samples say."""
from driver import (check, read_bmp, run, samples_at_rest, start_replay, trace_vertices,
                    vertices_missing, wait_for_trace)


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        vertices = trace_vertices(samples)
        wait_for_trace(app, vertices)
        width, height, pixel = read_bmp(app.save_image("trace.bmp"))
        check((width, height) == (344, 303), f"saved picture of {width} x {height}")
        missing = vertices_missing(pixel, vertices)
        check(not missing, f"{len(missing)} vertices not yellow, first {missing[:3]}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
