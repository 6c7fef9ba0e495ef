"""A replayed capture of chosen sample values, saved with F2 and a typed file
name: the saved picture's trace vertices stand where the samples say."""
import os

from driver import (Tarvix, check, read_bmp, run, samples_at_rest, trace_vertices,
                    vertices_missing, wait_for_trace, write_capture)


def test(binary, workdir):
    samples = samples_at_rest()
    capture = os.path.join(workdir, "capture.bin")
    write_capture(capture, samples)
    app = Tarvix(binary, ["--replay", capture], workdir, os.path.join(workdir, "config"))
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
