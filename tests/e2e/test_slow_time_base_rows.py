"""A recording at "100ms", where one full acquisition cycle takes 3 s, with
the 1 s interval: a row every second all the same, numbered 1, 2, 3 ..., so
that N x TIME STEP is the time since the start. Checked in the window and
without one, on the simulator and on the emulated FT232R, side by side.

    test_slow_time_base_rows.py TARVIX SAMPLE_CAPTURE USBEMU_FOLDER"""
import os
import re
import sys
import time

from driver import Tarvix, check, data_file, run, wait_for
from unattended import start, stop

RECORDING = 10.5  # seconds
LEAST_ROWS = 9


def check_rows(path, what):
    header, rows = data_file(path)
    check(header[1] == "TIME STEP: 1 = 1 s", f"{what}: {header!r}")
    check(len(rows) >= LEAST_ROWS, f"{what}: {len(rows)} rows in {RECORDING} s: {rows!r}")
    numbers = [int(re.fullmatch(r"(\d+) -?\d+", row).group(1)) for row in rows]
    check(numbers == list(range(1, len(rows) + 1)), f"{what}: numbers {numbers}")


def test(binary, workdir):
    usbemu = os.path.abspath(sys.argv[3])
    arguments = ["--time-base", "100ms", "--interval", "1s"]
    emulated = dict(os.environ, LD_LIBRARY_PATH=usbemu, TARVIX_USBEMU="signal=sine:50:1")
    headless = start(binary, ["--record", "simulated.txt", "--simulate", *arguments], workdir)
    on_chip = start(binary, ["--record", "chip.txt", *arguments], workdir, emulated)
    app = Tarvix(binary, ["--signal", "sine:50:1"], workdir, os.path.join(workdir, "config"))
    try:
        app.press("100ms")
        time.sleep(0.5)
        data = os.path.join(workdir, "data.txt")
        app.press("1s")
        wait_for(lambda: os.path.exists(data), "the window's data file")
        time.sleep(RECORDING)
        check(app.exit() == 0, "the window's exit status")
        check_rows(data, "the window")
    finally:
        app.kill()
        for process in (headless, on_chip):
            status, _, err = stop(process)
            check(status == 0, f"status {status}: {err}")
    check_rows(os.path.join(workdir, "simulated.txt"), "--record on the simulator")
    check_rows(os.path.join(workdir, "chip.txt"), "--record on the emulated chip")


if __name__ == "__main__":
    sys.exit(run(test))
