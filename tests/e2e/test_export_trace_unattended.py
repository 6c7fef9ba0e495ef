"""tarvix --export-trace without a display: the trace of one frame, as the
window shows it, to CSV or PNG. With --trigger the crossing of the level,
with the voltage rising or falling, stands at the position asked for; a
level the signal never reaches makes it wait, saying so on stderr and
writing nothing, until SIGTERM. --measure takes --trigger too."""
import csv
import io
import os
import struct
import time

from driver import check, run, wait_for
from unattended import run_to_end, start, stop

SINE = ["--signal", "sine:50:1"]


def volts(path):
    with open(path) as f:
        rows = list(csv.DictReader(f))
    return [float(row["volts"]) for row in rows]


def crossings(values, edge, level=0.0):
    if edge == "rising":
        return [i for i in range(len(values) - 1) if values[i] < level <= values[i + 1]]
    return [i for i in range(len(values) - 1) if values[i] > level >= values[i + 1]]


def positions(binary, workdir):
    """The crossing at the row the position gives, for each edge and position."""
    for edge, position, row in (("rising", 50, 160), ("rising", 0, 0), ("falling", 25, 80),
                                ("falling", 90, 288)):
        path = os.path.join(workdir, f"{edge}{position}.csv")
        status, _, err = run_to_end(
            binary, ["--export-trace", path, *SINE, "--trigger", f"{edge}:0:{position}"], workdir)
        check(status == 0, f"status {status}: {err}")
        values = volts(path)
        check(len(values) == 320, f"{len(values)} rows in {path}")
        found = crossings(values, edge)
        check(any(abs(at - row) <= 2 for at in found),
              f"{edge} at {position} %: crossings at {found}, none at row {row} ± 2")


def divided_and_slower(binary, workdir):
    """--divider scales the volts, --time-base the rows' times."""
    path = os.path.join(workdir, "slow.csv")
    status, _, err = run_to_end(binary, ["--export-trace", path, *SINE, "--time-base", "30ms",
                                         "--divider", "10", "--trigger", "rising:5:10"], workdir)
    check(status == 0, f"status {status}: {err}")
    with open(path) as f:
        rows = list(csv.DictReader(f))
    check(abs(float(rows[1]["time_s"]) - 0.030 * 10 / 320) < 1e-6, f"time step: {rows[:2]}")
    values = [float(row["volts"]) for row in rows]
    check(8 < max(values) < 12, f"volts through the divider: {max(values)}")
    check(any(abs(at - 32) <= 2 for at in crossings(values, "rising", 5.0)),
          f"5 V rising at row 32: {crossings(values, 'rising', 5.0)}")


def picture(binary, workdir):
    path = os.path.join(workdir, "trace.png")
    status, _, err = run_to_end(binary, ["--export-trace", path, *SINE], workdir)
    check(status == 0, f"status {status}: {err}")
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "a PNG")
    width, height = struct.unpack(">II", data[16:24])
    check((width, height) == (344, 303), f"{width} x {height}")


def waiting(binary, workdir):
    path = os.path.join(workdir, "never.csv")
    process = start(binary, ["--export-trace", path, *SINE, "--trigger", "rising:1.5"], workdir)
    time.sleep(2.0)
    check(process.poll() is None, "ended without its trigger")
    check(not os.path.exists(path), "a file written without a trigger")
    status, _, err = stop(process)
    check(status == 0, f"status {status} on SIGTERM")
    check("Waiting for trigger" in err and "1.5 V" in err, f"stderr: {err!r}")
    check(not os.path.exists(path), "a file written on SIGTERM")


def measured(binary, workdir):
    status, out, err = run_to_end(
        binary, ["--measure", *SINE, "--trigger", "falling:0.2:50", "--frames", "2"], workdir)
    check(status == 0, f"status {status}: {err}")
    rows = list(csv.DictReader(io.StringIO(out)))
    check(len(rows) == 2 and all(abs(float(r["freq_Hz"]) - 50) < 0.5 for r in rows), f"{rows}")


def test(binary, workdir):
    for part in (positions, divided_and_slower, picture, waiting, measured):
        part(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
