"""tarvix --record without a display: the data file of the window's recorder
(six header lines, numbered rows, CR LF), each row printed as it is written,
SIGTERM, SIGINT and a reader that goes away ending it with every row on disk,
files that cannot be written refused with their I/O error text, one status
line on a terminal, the rows numbered without a gap across unplugs of the
emulated chip, and the simulated instrument running whatever the settings
file holds.

    test_record_unattended.py TARVIX SAMPLE_CAPTURE USBEMU_FOLDER"""
import os
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import time

from driver import TIMEOUT, check, data_file, run
from unattended import (environment, rows_in, run_to_end, start, stop,
                        wait_for_rows)

# The window's recorder at "1s" and factor 1 (tests/e2e/test_recording.py).
HEADER_AFTER_DATE = ["TIME STEP: 1 = 1 s", "VOLTAGE STEP: 1 = 0.01 V", "", "N    VALUE", ""]


def check_rows(rows, count=None):
    if count is not None:
        check(len(rows) == count, f"{count} rows: {rows!r}")
    for n, row in enumerate(rows, start=1):
        match = re.fullmatch(r"(\d+) (-?\d+)", row)
        check(match and int(match.group(1)) == n, f"row {n}: {row!r}")
        check(-128 <= int(match.group(2)) <= 127, f"row {n}'s value: {row!r}")


def check_printed(out, rows, divider=1):
    """Piped, each row is printed as N VALUE VOLTS: the file's row, then that
    row's value in volts (value x 2.5 / 255 x divider) to the millivolt, with
    a dot. The default signal is a sine, so the four samples' exact mean
    mostly has a fraction that the row's value, like these volts, leaves out."""
    lines = out.splitlines()
    check(len(lines) == len(rows), f"printed {out!r}, file {rows!r}")
    for line, row in zip(lines, rows):
        match = re.fullmatch(r"(\d+ -?\d+) (-?\d+\.\d{3})", line)
        check(match and match.group(1) == row, f"printed {line!r} for the row {row!r}")
        value = int(row.split(" ")[1])
        check(match.group(2) == f"{value * 2.5 / 255 * divider:.3f}", f"volts of {line!r}")


def five_rows(binary, workdir):
    started = time.monotonic()
    status, out, err = run_to_end(binary, ["--record", "x.txt", "--simulate", "--count", "5"],
                                  workdir)
    elapsed = time.monotonic() - started
    check(status == 0, f"status {status}: {err}")
    header, rows = data_file(os.path.join(workdir, "x.txt"))
    check(len(header) == 6 and header[0].startswith("DATE: ") and len(header[0]) > 12,
          f"line 1: {header[:1]!r}")
    check(header[1:] == HEADER_AFTER_DATE, f"header: {header!r}")
    check_rows(rows, 5)
    check_printed(out, rows)
    check(4.5 <= elapsed <= 9, f"five rows at 1 s took {elapsed:.1f} s")


def options_reach_the_header(binary, workdir):
    status, _, err = run_to_end(
        binary, ["--record", "y.txt", "--simulate", "--duration", "6s", "--interval", "3s",
                 "--divider", "100", "--time-base", "3ms"], workdir)
    check(status == 0, f"status {status}: {err}")
    header, rows = data_file(os.path.join(workdir, "y.txt"))
    check(header[1:3] == ["TIME STEP: 1 = 3 s", "VOLTAGE STEP: 1 = 1 V"], f"header: {header!r}")
    check_rows(rows, 2)


def signals_keep_every_row(binary, workdir):
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        path = os.path.join(workdir, f"signal{int(number)}.txt")
        process = start(binary, ["--record", path, "--simulate"], workdir)
        try:
            wait_for_rows(path, 2, timeout=TIMEOUT)
            asked = time.monotonic()
            status, out, err = stop(process, number)
            check(time.monotonic() - asked < 2, f"{number.name} took long")
        finally:
            process.kill()
        check(status == 0, f"{number.name}: status {status}: {err}")
        header, rows = data_file(path)
        check(len(header) == 6, f"{number.name}: header {header!r}")
        check_rows(rows)
        check(len(rows) >= 2, f"{number.name}: rows {rows!r}")
        check_printed(out, rows)


def a_reader_that_goes_away(binary, workdir):
    """Piped into a reader that leaves after the first row: the recording
    ends as on SIGTERM at the next row, the file complete."""
    path = os.path.join(workdir, "piped.txt")
    process = start(binary, ["--record", path, "--simulate"], workdir)
    try:
        first = process.stdout.readline().decode()
        process.stdout.close()
        status = process.wait(TIMEOUT)
        err = process.stderr.read().decode()
    finally:
        process.kill()
    check(first.startswith("1 ") and first.endswith("\n"), f"first row {first!r}")
    check(status == 0, f"status {status}: {err}")
    _, rows = data_file(path)
    check_rows(rows, 2)
    check(rows[0] == " ".join(first.split()[:2]), f"rows {rows!r}")


def files_that_cannot_be_written(binary, workdir):
    os.mkdir(os.path.join(workdir, "folder"))
    cases = [
        (os.path.join(workdir, "missing", "x.txt"),
         "Invalid filename (No such file or directory)."),
        (os.path.join(workdir, "folder"), "File access denied (Is a directory)."),
    ]
    if os.path.exists("/dev/full"):
        cases.append(("/dev/full", "I/O error 112 (No space left on device)."))
    if os.geteuid() != 0 and os.path.exists("/proc/version"):
        cases.append(("/proc/version", "File access denied (Permission denied)."))
    for path, text in cases:
        status, out, err = run_to_end(binary, ["--record", path, "--simulate", "--count", "1"],
                                      workdir)
        check(status == 1, f"{path}: status {status}")
        check(err == f"tarvix: {path}: {text}\n", f"{path}: stderr {err!r}")
        check(out == "", f"{path}: stdout {out!r}")

    # A file another Tarvix is recording to is locked: a second recording or
    # a capture onto it is refused with I/O error 32, the file is left as it
    # was, and the first recording goes on untouched.
    busy = os.path.join(workdir, "busy.txt")
    first = start(binary, ["--record", busy, "--simulate"], workdir)
    try:
        wait_for_rows(busy, 1)
        for second in (["--record", busy, "--count", "1"], ["--capture", busy, "--frames", "1"]):
            with open(busy, "rb") as f:
                before = f.read()
            status, _, err = run_to_end(binary, [*second, "--simulate"], workdir)
            check(status == 1 and err == f"tarvix: {busy}: I/O error 32 (locked by another "
                  "program).\n", f"{second[0]}: status {status}, {err!r}")
            with open(busy, "rb") as f:
                check(f.read(len(before)) == before, f"{second[0]} changed the file")
        wait_for_rows(busy, rows_in(busy) + 1)
        stop(first)
    finally:
        first.kill()
    check_rows(data_file(busy)[1])


def file_size_limit(binary, workdir):
    """A file-size limit (prlimit --fsize) is a full disk: the row that crosses
    it fails, the file ends with whole rows, status 1 and the reason. A file
    that cannot even take its header is removed again."""
    probe = os.path.join(workdir, "probe.txt")
    status, _, err = run_to_end(binary, ["--record", probe, "--simulate", "--count", "1"], workdir)
    check(status == 0, f"probe: status {status}: {err}")
    header_bytes = len(b"\r\n".join(l.encode() for l in data_file(probe)[0])) + 2
    limit = header_bytes + 10  # room for one row of up to 10 bytes, not two
    path = os.path.join(workdir, "limited.txt")
    process = subprocess.run(
        [binary, "--record", path, "--simulate", "--count", "5"], cwd=workdir,
        env=environment(workdir), capture_output=True, timeout=TIMEOUT,
        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
    err = process.stderr.decode()
    check(process.returncode == 1, f"status {process.returncode}: {err!r}")
    check(err.endswith(f"tarvix: {path}: I/O error 112 (File too large).\n"), f"stderr {err!r}")
    header, rows = data_file(path)
    check(len(header) == 6, f"header {header!r}")
    check_rows(rows, 1)

    # Full from the start: a data file or capture that never got its header
    # is not left behind.
    for args in (["--record", "never.txt", "--count", "1"],
                 ["--capture", "never.bin", "--frames", "1"]):
        for limit in (0, 10):
            process = subprocess.run(
                [binary, *args, "--simulate"], cwd=workdir, env=environment(workdir),
                capture_output=True, timeout=TIMEOUT,
                preexec_fn=lambda size=limit: resource.setrlimit(resource.RLIMIT_FSIZE,
                                                                 (size, size)))
            err = process.stderr.decode()
            check(process.returncode == 1 and
                  err == f"tarvix: {args[1]}: I/O error 112 (File too large).\n",
                  f"{args} at {limit} bytes: status {process.returncode}, {err!r}")
            check(not os.path.exists(os.path.join(workdir, args[1])),
                  f"{args[1]} left behind at {limit} bytes")


def bad_values(binary, workdir):
    for args, message in [
        (["--record", "bad.txt", "--interval", "2s"], "tarvix: Invalid --interval \"2s\""),
        (["--capture", "c.bin", "--frames", "0"], "tarvix: Invalid --frames \"0\""),
        (["--record", "bad.txt", "--duration", "1w"], "tarvix: Invalid --duration \"1w\""),
    ]:
        status, _, err = run_to_end(binary, args, workdir)
        check(status == 2 and err.startswith(message), f"{args}: status {status}, {err!r}")
    check(not os.path.exists(os.path.join(workdir, "bad.txt")), "nothing was created")


def status_line_on_a_terminal(binary, workdir):
    leader, follower = pty.openpty()
    process = subprocess.Popen(
        [binary, "--record", "t.txt", "--simulate", "--count", "2"], cwd=workdir,
        env=environment(workdir), stdout=follower, stderr=subprocess.PIPE, close_fds=True)
    os.close(follower)
    shown = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([leader], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:  # the program has closed the terminal
                    break
                if not chunk:
                    break
                shown += chunk
            elif process.poll() is not None:
                break
        status = process.wait(TIMEOUT)
    finally:
        process.kill()
        os.close(leader)
    text = shown.decode(errors="replace")
    check(status == 0, f"status {status}")
    check(text.startswith("\r\x1b[Krows 0  elapsed 0:00:00"), f"first status: {text[:60]!r}")
    check(re.search(r"\r\x1b\[Krows 2  last -?\d+\.\d{3} V  elapsed 0:00:0\d  connected", text),
          f"status after two rows: {text!r}")
    check(text.endswith("\r\n"), "the status line is ended at the end")
    check(text.count("\n") == 1, f"one line: {text!r}")
    check_rows(data_file(os.path.join(workdir, "t.txt"))[1], 2)


def rows_across_unplugs(binary, workdir):
    """On the emulated chip, pulled out after the first row and again after
    the third and plugged back each time: the intervals without it leave no
    row and no gap, so the rows go on 1, 2, 3 ... and --count 6 gives six."""
    plugged = os.path.join(workdir, "plugged")
    open(plugged, "w").close()
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.abspath(sys.argv[3]),
               TARVIX_USBEMU=f"plug-file={plugged},signal=dc:1:0.5")
    path = os.path.join(workdir, "unplugged.txt")
    process = start(binary, ["--record", path, "--count", "6"], workdir, env)
    try:
        for rows in (1, 3):
            wait_for_rows(path, rows)
            os.remove(plugged)
            time.sleep(2.5)  # ticks and connection checks without the chip
            open(plugged, "w").close()
        out, err = process.communicate(timeout=4 * TIMEOUT)
    finally:
        process.kill()
    check(process.returncode == 0, f"status {process.returncode}: {err!r}")
    check(err.decode().count("tarvix: Connected\n") == 2, f"two unplugs: {err!r}")
    rows = data_file(path)[1]
    check_rows(rows, 6)
    check_printed(out.decode(), rows)


def settings_without_a_device_id(binary, workdir):
    """A settings file without DevID, or bytes that are no settings file, do
    not stop the simulated instrument, which needs no Device ID: the rows are
    written, and the warning names the value that is missing."""
    for name, conf in (("no-devid", b"[General]\nZero=0\nBgColor=0\nTextColor=65535\n"),
                       ("random", b"\x13\xc7k\xff=\x01\x9e\n\xa4\x00\x7f")):
        folder = os.path.join(workdir, name)
        os.makedirs(os.path.join(folder, "config", "Velkor"))
        settings = os.path.join(folder, "config", "Velkor", "Tarvix.conf")
        with open(settings, "wb") as f:
            f.write(conf)
        status, out, err = run_to_end(
            binary, ["--record", "x.txt", "--simulate", "--count", "2"], folder)
        check(status == 0, f"{name}: status {status}: {err!r}")
        check(err == f"tarvix: The settings in '{settings}' have no 'DevID'\n",
              f"{name}: stderr {err!r}")
        check_rows(data_file(os.path.join(folder, "x.txt"))[1], 2)


def test(binary, workdir):
    for part in (five_rows, options_reach_the_header, signals_keep_every_row,
                 a_reader_that_goes_away, files_that_cannot_be_written, file_size_limit,
                 bad_values, status_line_on_a_terminal, rows_across_unplugs,
                 settings_without_a_device_id):
        part(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
