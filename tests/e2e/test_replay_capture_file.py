"""The sample capture that ships in assets/, played back in the window: the
trace shows each of its frames in turn, vertex for vertex as the frame's pin
states decode.
    test_replay_capture_file.py TARVIX SAMPLE_CAPTURE"""
import os
import sys

from driver import (YELLOW, Tarvix, check, decode_pin_states, read_bmp, read_capture, run,
                    trace_vertices, wait_for)


def vertices_off_the_trace(pixel, vertices):
    """The vertices with no yellow at or next to them in their column. The
    sine's steep segments start half a pixel off their vertex, as a
    non-antialiased line does, so a peak's vertex may be drawn one pixel
    above or below it. The polyline's very last point is left out."""
    return [(x, y) for x, y in vertices[:-1]
            if YELLOW not in (pixel(x, y - 1), pixel(x, y), pixel(x, y + 1))]


def test(binary, workdir):
    sample = os.path.abspath(sys.argv[2])
    _, _, frames = read_capture(sample)
    traces = [trace_vertices(decode_pin_states(frame)[0]) for frame in frames]
    check(len({tuple(trace) for trace in traces}) == len(frames), "the frames' traces differ")
    app = Tarvix(binary, ["--replay", sample], workdir, os.path.join(workdir, "config"))
    try:
        # The frames follow one another at every scope tick; each shows in turn.
        for k, trace in enumerate(traces, start=1):
            def shown():
                _, _, pixel = read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))
                return not vertices_off_the_trace(pixel, trace)
            wait_for(shown, f"frame {k}'s trace", interval=0.1)
        # Another frame's trace is not mistaken for it.
        _, _, pixel = read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))
        off = sorted(len(vertices_off_the_trace(pixel, trace)) for trace in traces)
        check(off[0] == 0 and off[1] > 100, f"vertices off each frame's trace: {off}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
