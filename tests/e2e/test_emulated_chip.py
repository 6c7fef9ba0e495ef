"""Started without --simulate, on the emulated FTDI chip (the libusb stand-in
of tests/usbemu, found through LD_LIBRARY_PATH): the real libftdi1 backend
draws the chip's signal, on an FT232R and on an FT2232H; pulled out, the trace
area and stderr say so; plugged back, the trace returns. A chip this user may
not open is named as such, and so is a chip the program refuses, in the trace
area, on stderr and in --list-devices. --measure on every supported chip type
reads a 50 Hz sine as 50 Hz.

    test_emulated_chip.py TARVIX SAMPLE_CAPTURE USBEMU_FOLDER"""
import json
import os
import subprocess
import sys
import time

from driver import Tarvix, YELLOW, check, read_bmp, run, wait_for
from test_measure_unattended import HEADER
from unattended import environment, start, stop

TRACE_AREA = (0, 0, 344, 303)


def screen(app):
    return read_bmp(app.grab("screen.bmp", *TRACE_AREA))[2]


def trace_shape(pixel):
    """(columns with yellow in them, lowest and highest yellow row)."""
    columns, rows = 0, []
    for x in range(12, 332):
        ys = [y for y in range(0, 303) if pixel(x, y) == YELLOW]
        columns += bool(ys)
        rows += ys[:1] + ys[-1:]
    return columns, (min(rows), max(rows)) if rows else (0, 0)


def square_wave_drawn(app):
    """A ±1 V square wave spans codes 25 to 229: over 150 rows, across the area."""
    columns, (low, high) = trace_shape(screen(app))
    return columns > 300 and high - low > 150


def notice_shown(app):
    pixel = screen(app)
    light = sum(1 for y in range(130, 175) for x in range(0, 344)
                if (lambda r, g, b: r > 160 and r == g == b)(*pixel(x, y)))
    return light > 30


def reasons(app):
    return [line[len("tarvix: "):] for line in app.stderr_text().splitlines()
            if line.startswith("tarvix: ")]


def test(binary, workdir):
    emulator = os.path.abspath(sys.argv[3])
    plugged = os.path.join(workdir, "plugged")
    open(plugged, "w").close()
    env = {"LD_LIBRARY_PATH": emulator,
           "TARVIX_USBEMU": f"signal=square:100:1,plug-file={plugged}"}
    app = Tarvix(binary, [], workdir, os.path.join(workdir, "config"), env)
    try:
        wait_for(lambda: square_wave_drawn(app), "the emulated chip's square wave", timeout=5)
        os.remove(plugged)
        wait_for(lambda: any(r.startswith("No FTDI device is attached;") for r in reasons(app)),
                 "the unplug on stderr", timeout=5)
        wait_for(lambda: notice_shown(app), "the reason in the trace area", timeout=2)
        check(reasons(app)[0] == "Lost contact with the instrument",
              f"first reason: {reasons(app)!r}")
        open(plugged, "w").close()
        wait_for(lambda: not notice_shown(app) and square_wave_drawn(app),
                 "the trace back after plugging in", timeout=5)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()

    # A high-speed chip with its own clock and 512-byte packets draws the same.
    env["TARVIX_USBEMU"] = "chip=ft2232h,signal=square:100:1"
    app = Tarvix(binary, [], workdir, os.path.join(workdir, "config"), env)
    try:
        wait_for(lambda: square_wave_drawn(app), "the FT2232H's square wave", timeout=5)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()

    # A chip whose bit-bang clock is not known is not opened: the trace area,
    # stderr and the listing say which chip it is and why.
    env["TARVIX_USBEMU"] = "chip=ft232bm"
    refused = "FT232BM: not supported: "
    app = Tarvix(binary, [], workdir, os.path.join(workdir, "config"), env)
    try:
        wait_for(lambda: any(r.startswith(refused) for r in reasons(app)),
                 "the refused chip on stderr", timeout=3)
        wait_for(lambda: notice_shown(app), "the reason in the trace area", timeout=2)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()
    listing = subprocess.run([binary, "--list-devices"], env=dict(os.environ, **env),
                             capture_output=True, text=True, timeout=10)
    check(listing.returncode == 0 and f'"USB <-> Serial"  serial TVX00001  {refused}'
          in listing.stdout, f"--list-devices: {listing.stdout!r} {listing.stderr!r}")

    measured_on_every_chip(binary, workdir, emulator)

    env["TARVIX_USBEMU"] = "access-denied"
    app = Tarvix(binary, [], workdir, os.path.join(workdir, "config"), env)
    try:
        wanted = "No access to 0403:6001 (bus 250, dev 5): install the udev rule"
        wait_for(lambda: wanted in reasons(app), "the missing access on stderr", timeout=3)
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


def measured_on_every_chip(binary, workdir, emulator):
    """--measure on each supported chip type reads a 50 Hz sine as 50 Hz
    within 1 % at "10ms" and "3ms"; a chip whose clock is not known is refused
    with its reason."""
    for chip in ("ft232r", "ft2232h", "ft4232h", "ft232h"):
        env = dict(os.environ, LD_LIBRARY_PATH=emulator,
                   TARVIX_USBEMU=f"chip={chip},signal=sine:50:1")
        for time_base in ("10ms", "3ms"):
            out = subprocess.run(
                [binary, "--measure", "--time-base", time_base, "--frames", "2", "--format",
                 "json"], env=environment(workdir, env), capture_output=True, text=True,
                timeout=20).stdout
            frequencies = [json.loads(line)["freq_Hz"] for line in out.splitlines()]
            check(len(frequencies) == 2 and all(f and abs(f - 50) <= 0.5 for f in frequencies),
                  f"{chip} at {time_base}: {frequencies}")
    for chip, name in (("ft232bm", "FT232BM"), ("ft2232c", "FT2232C"), ("ftx", "FT-X")):
        env = dict(os.environ, LD_LIBRARY_PATH=emulator, TARVIX_USBEMU=f"chip={chip}")
        process = start(binary, ["--measure"], workdir, env)
        try:
            time.sleep(2)  # the first connection check comes at once
            status, out, err = stop(process)
        finally:
            process.kill()
        check(status == 0 and f"tarvix: {name}: not supported: " in err and
              out.splitlines() == [HEADER], f"{chip}: status {status}, {out!r}, {err!r}")


if __name__ == "__main__":
    raise SystemExit(run(test))
