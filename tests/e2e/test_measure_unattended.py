"""tarvix --measure without a display: one line of measurements per frame,
CSV after its header or one JSON object a line, the values those of the
known signal; a small signal's timing is right or not given, a clipped
input is said; --frames 0 runs until SIGTERM, which ends it with status 0."""
import csv
import io
import json
import signal

from driver import check, run, wait_for
from unattended import run_to_end, start, stop

HEADER = "frame,mean_V,min_V,max_V,pp_V,rms_V,freq_Hz,period_s,duty_pct,clipped"


def check_square(values, frequency, peak, divider=1):
    """The measurements of a square wave of `peak` volts at the converter."""
    check(abs(values["freq_Hz"] - frequency) <= 0.005 * frequency, f"frequency: {values}")
    check(abs(values["period_s"] - 1 / frequency) <= 0.005 / frequency, f"period: {values}")
    check(abs(values["pp_V"] - 2 * peak * divider) <= 0.05 * divider, f"peak-to-peak: {values}")
    check(abs(values["rms_V"] - peak * divider) <= 0.02 * divider, f"rms: {values}")
    check(abs(values["duty_pct"] - 50) <= 3, f"duty: {values}")
    check(values["clipped"] in (0, False), f"not clipped: {values}")


def csv_rows(binary, workdir):
    status, out, err = run_to_end(
        binary, ["--measure", "--signal", "square:107:0.5", "--frames", "3"], workdir)
    check(status == 0, f"status {status}: {err}")
    check(out.splitlines()[0] == HEADER, f"header: {out!r}")
    rows = list(csv.DictReader(io.StringIO(out)))
    check([row["frame"] for row in rows] == ["1", "2", "3"], f"rows: {rows}")
    for row in rows:
        check_square({key: float(value) for key, value in row.items()}, 107, 0.5)


def json_lines(binary, workdir):
    status, out, err = run_to_end(
        binary, ["--measure", "--signal", "square:517:0.3", "--frames", "2", "--format", "json",
                 "--time-base", "3ms", "--divider", "10"], workdir)
    check(status == 0, f"status {status}: {err}")
    objects = [json.loads(line) for line in out.splitlines()]
    check([o["frame"] for o in objects] == [1, 2], f"frames: {objects}")
    for o in objects:
        check_square(o, 517, 0.3, divider=10)

    status, out, _ = run_to_end(
        binary, ["--measure", "--signal", "dc::0.25", "--format", "json"], workdir)
    only = json.loads(out)
    check(status == 0 and only["freq_Hz"] is None and only["duty_pct"] is None,
          f"a level has no frequency: {out!r}")
    check(abs(only["mean_V"] - 0.25) <= 0.02, f"mean: {out!r}")


def small_and_clipped(binary, workdir):
    """A sine of a few counts reads its frequency within 1 % or not at all; an
    input beyond the converter's range is said to be clipped."""
    for signal, divider, frequency in (("sine:37:0.05", "100", 37), ("sine:37:0.015", "1", 37),
                                       ("triangle:23:0.012", "1", 23)):
        status, out, err = run_to_end(
            binary, ["--measure", "--signal", signal, "--divider", divider, "--frames", "4",
                     "--format", "json"], workdir)
        check(status == 0, f"status {status}: {err}")
        for line in out.splitlines():
            values = json.loads(line)
            check(values["freq_Hz"] is None or abs(values["freq_Hz"] - frequency) <= 0.01 * frequency,
                  f"{signal}: {values}")
            check(values["clipped"] is False, f"{signal} in range: {values}")
    for signal, clipped in (("dc::2.0", True), ("sine:50:1.9", True), ("sine:50:1.0", False)):
        status, out, err = run_to_end(binary, ["--measure", "--signal", signal], workdir)
        row = next(csv.DictReader(io.StringIO(out)))
        check(status == 0 and row["clipped"] == ("1" if clipped else "0"), f"{signal}: {out!r}")


def until_signalled(binary, workdir):
    process = start(binary, ["--measure", "--simulate", "--frames", "0"], workdir)
    try:
        lines = []
        wait_for(lambda: lines.append(process.stdout.readline()) or len(lines) >= 3,
                 "two frames")
        status, out, err = stop(process, signal.SIGTERM)
    finally:
        process.kill()
    check(status == 0, f"status {status}: {err}")
    check(lines[0].decode().strip() == HEADER, f"header {lines[0]!r}")


def test(binary, workdir):
    for part in (csv_rows, json_lines, small_and_clipped, until_signalled):
        part(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
