"""tarvix --capture without a display saves whole acquisition cycles, and
--replay plays such a file back frame for frame: a recorder row per cycle
shows frame 1, 2, 3, then 1 again. The same holds for the sample capture
that ships in assets/. A capture cut inside a frame is refused, and SIGTERM
mid-capture leaves a file of whole frames.
    test_capture_replay.py TARVIX SAMPLE_CAPTURE"""
import os
import signal
import struct
import subprocess
import sys

from driver import (check, data_file, decode_pin_states, read_capture, recorder_value, run,
                    wait_for)
from unattended import environment, run_to_end, start, stop

CYCLE = 32768  # the bytes one acquisition cycle reads


def check_sine_frames(frames):
    """Each frame is a whole cycle of the simulator's 1.0 V sine: about 941
    samples spanning the converter's codes for -1 V to +1 V (229 to 25)."""
    for k, frame in enumerate(frames, start=1):
        samples, stored = decode_pin_states(frame)
        check(stored >= 939, f"frame {k}: {stored} samples")
        low, high = min(samples[:stored]), max(samples[:stored])
        check(20 <= low <= 30 and 224 <= high <= 234, f"frame {k}: codes {low} to {high}")


def replays_frame_for_frame(binary, workdir, capture):
    """One recorder row per cycle: frames 1, 2, 3 and then 1 again."""
    _, _, frames = read_capture(capture)
    expected = [recorder_value(decode_pin_states(frames[k % len(frames)])[0])
                for k in range(len(frames) + 1)]
    path = os.path.join(workdir, "replayed.txt")
    status, out, err = run_to_end(
        binary, ["--record", path, "--replay", capture, "--count", str(len(expected))], workdir)
    check(status == 0, f"replay of {capture}: status {status}: {err}")
    _, rows = data_file(path)
    check(rows == [f"{n} {value}" for n, value in enumerate(expected, start=1)],
          f"replay of {capture}: rows {rows!r}, frames give {expected!r}")
    check(len(set(expected[:-1])) > 1, "the frames differ, so their order shows")


def capture_then_replay(binary, workdir):
    capture = os.path.join(workdir, "c.bin")
    status, out, err = run_to_end(
        binary, ["--capture", capture, "--simulate", "--frames", "3"], workdir)
    check(status == 0, f"capture: status {status}: {err}")
    check(os.path.getsize(capture) == 20 + 3 * CYCLE, f"size {os.path.getsize(capture)}")
    length, baud, frames = read_capture(capture)
    check((length, baud, len(frames)) == (CYCLE, 27200, 3), f"header {length}, {baud}")
    check_sine_frames(frames)
    replays_frame_for_frame(binary, workdir, capture)

    fast = os.path.join(workdir, "fast.bin")
    status, _, err = run_to_end(
        binary, ["--capture", fast, "--simulate", "--frames", "1", "--time-base", "3ms"], workdir)
    check(status == 0, f"3 ms capture: status {status}: {err}")
    check(read_capture(fast)[1] == 90666, "the header holds the time base's baud rate")


def the_sample_capture(binary, workdir, sample):
    length, baud, frames = read_capture(sample)
    check((length, baud, len(frames)) == (CYCLE, 27200, 3), "three cycles at 10 ms/div")
    check_sine_frames(frames)
    replays_frame_for_frame(binary, workdir, sample)


def faulty_captures(binary, workdir, sample):
    with open(sample, "rb") as f:
        data = f.read()
    cut = os.path.join(workdir, "cut.bin")
    with open(cut, "wb") as f:
        f.write(data[:20 + CYCLE + 100])
    status, _, err = run_to_end(binary, ["--replay", cut, "--record", "r.txt"], workdir)
    check(status == 2, f"cut capture: status {status}")
    check(err.startswith(f'tarvix: Cannot read replay file "{cut}": the capture ends inside a '
                         "frame"), f"cut capture: {err!r}")
    check(not os.path.exists(os.path.join(workdir, "r.txt")), "nothing recorded")
    status, _, err = run_to_end(
        binary, ["--capture", os.path.join(workdir, "no", "c.bin"), "--simulate", "--frames", "1"],
        workdir)
    check(status == 1 and err.endswith(": Invalid filename (No such file or directory).\n"),
          f"status {status}: {err!r}")


def sigterm_mid_capture(binary, workdir):
    capture = os.path.join(workdir, "long.bin")
    process = start(binary, ["--capture", capture, "--simulate", "--frames", "100"], workdir)
    try:
        wait_for(lambda: os.path.exists(capture) and os.path.getsize(capture) >= 20 + 2 * CYCLE,
                 "two frames")
        status, _, err = stop(process, signal.SIGTERM)
    finally:
        process.kill()
    check(status == 0, f"status {status}: {err}")
    _, _, frames = read_capture(capture)  # whole frames only
    check(2 <= len(frames) < 100, f"{len(frames)} frames")
    check_sine_frames(frames)


def peak_resident_kib(binary, args, workdir):
    """Runs the program to its end and returns its peak resident set in KiB."""
    process = subprocess.Popen([binary, *args], cwd=workdir, env=environment(workdir),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    check(process.returncode == 0, f"{args}: status {process.returncode}: "
          f"{process.stderr.read().decode()!r}")
    process.stderr.close()
    return usage.ru_maxrss


def a_large_capture_is_held_once(binary, workdir, sample):
    """A large capture is held in memory once: the replay's peak exceeds that
    of a small one by no more than 1.25 times the file's size."""
    frames = 3072  # 96 MiB
    large = os.path.join(workdir, "large.bin")
    with open(large, "wb") as f:
        f.write(b"TARVIXCP" + struct.pack("<III", 1, CYCLE, 27200))
        f.truncate(20 + frames * CYCLE)
    one_row = ["--record", "m.txt", "--count", "1"]
    small = peak_resident_kib(binary, ["--replay", sample, *one_row], workdir)
    big = peak_resident_kib(binary, ["--replay", large, *one_row], workdir)
    size_kib = os.path.getsize(large) // 1024
    check(big - small <= 1.25 * size_kib,
          f"peak {big} KiB for a {size_kib} KiB capture, {small} KiB for the sample")
    os.remove(large)


def thread_sanitized(binary):
    """Whether the program is built with ThreadSanitizer, whose shadow memory
    grows with every byte the program touches: its peak then says nothing of
    the program's own."""
    linked = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libtsan" in linked


def test(binary, workdir):
    sample = os.path.abspath(sys.argv[2])
    if thread_sanitized(binary):
        print("the peak of a large replay is not measured under ThreadSanitizer")
    else:
        a_large_capture_is_held_once(binary, workdir, sample)
    capture_then_replay(binary, workdir)
    the_sample_capture(binary, workdir, sample)
    faulty_captures(binary, workdir, sample)
    sigterm_mid_capture(binary, workdir)


if __name__ == "__main__":
    raise SystemExit(run(test))
