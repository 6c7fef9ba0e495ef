"""The man page's examples as a reader sees them: rendered by groff (and by
man, where it is installed) without a warning, each command line exactly as
it is meant to be typed, and each that runs here run as shown, on the
simulated instrument where the example reads the instrument attached.
    check_man_examples.py TARVIX MAN_PAGE"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The commands of the EXAMPLES section, as they must be typed.
EXPECTED = [
    "tarvix --record rail.txt --interval 10s --divider 10",
    "tarvix --record x.txt --simulate --count 5",
    "tarvix --capture c.bin --simulate --frames 3",
    "tarvix --replay c.bin",
    "tarvix --spectrum --signal sine:113:0.7 --time-base 3ms --window flattop --frames 5",
    "tarvix --measure --frames 20 | awk -F, "
    "'NR > 1 && $7 != \"\" { f += $7; n++ } END { print f / n, \"Hz\" }'",
    "TARVIX_MQTT_PASSWORD=... tarvix --record rail.txt "
    "--publish mqtts://bench1@broker.lab.example/lab/bench1/rail",
    "mosquitto_sub -h broker.lab.example -t 'lab/+/rail' -t 'lab/+/rail/status' -v",
    "tarvix night.txt",
    "tarvix --plot night.txt --output night.png --size 1600x500",
]
COMMAND_STARTS = ("tarvix ", "TARVIX_MQTT_PASSWORD=", "mosquitto_sub ")
INSTRUMENTS = ("--simulate", "--signal", "--replay")
# Options that read a data file and drive no instrument.
VIEWER = ("--open", "--plot")


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def rendered(page):
    """The page as plain text, lines wide enough that none is broken, after
    checking that groff (and man) render it without a warning."""
    result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou", "-rLL=250n", page],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0 or result.stderr:
        fail(f"groff: {result.stderr}")
    if shutil.which("man"):
        warned = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                                capture_output=True, text=True, check=False,
                                env=dict(os.environ, MANPAGER="cat", PAGER="cat"))
        if warned.returncode != 0 or warned.stderr.strip():
            fail(f"man --warnings: {warned.stderr}")
    return result.stdout


def examples(text):
    section = text.split("\nEXAMPLES\n", 1)[1].split("\nSEE ALSO\n", 1)[0]
    return [line.strip() for line in section.splitlines()
            if line.strip().startswith(COMMAND_STARTS)]


def shell(workdir, path):
    """Runs a shown command line in bash, in `workdir`, with the program
    found as `tarvix` on the PATH."""
    def start(command, **extra):
        env = dict(os.environ, PATH=f"{path}:{os.environ['PATH']}",
                   XDG_CONFIG_HOME=os.path.join(workdir, "config"), **extra)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.Popen(["bash", "-c", command], cwd=workdir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
    return start


def wait_for(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    fail(f"timed out waiting for {what}")


def main():
    binary, page = os.path.abspath(sys.argv[1]), sys.argv[2]
    shown = examples(rendered(page))
    if shown != EXPECTED:
        fail("the examples as rendered:\n" + "\n".join(shown))
    for command in shown:
        shlex.split(command)  # every quote closed

    with tempfile.TemporaryDirectory() as workdir:
        # `tarvix` on the PATH: the program, on the simulated instrument
        # where the example reads the one attached (not where it shows a
        # data file, which drives no instrument).
        bin_dir = os.path.join(workdir, "bin")
        os.mkdir(bin_dir)
        wrapper = os.path.join(bin_dir, "tarvix")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    f"for a in \"$@\"; do case $a in {'|'.join(INSTRUMENTS + VIEWER)}) "
                    f"exec {shlex.quote(binary)} \"$@\";; esac; done\n"
                    "[ -f \"$1\" ] && exec " f"{shlex.quote(binary)} \"$@\"\n"
                    f"exec {shlex.quote(binary)} \"$@\" --simulate\n")
        os.chmod(wrapper, 0o755)
        start = shell(workdir, bin_dir)

        # Until Ctrl+C: SIGINT ends it with the file whole.
        run = start(shown[0])
        rail = os.path.join(workdir, "rail.txt")
        wait_for(lambda: os.path.exists(rail) and os.path.getsize(rail) > 0, "rail.txt")
        os.killpg(run.pid, signal.SIGINT)
        _, err = run.communicate(timeout=10)
        if run.returncode != 0:
            fail(f"{shown[0]}: status {run.returncode}: {err}")
        with open(rail, "rb") as f:
            header = f.read().decode("latin-1").split("\r\n")
        if header[1:3] != ["TIME STEP: 1 = 10 s", "VOLTAGE STEP: 1 = 0.1 V"]:
            fail(f"{shown[0]}: {header[:3]}")

        # Five rows.
        run = start(shown[1])
        _, err = run.communicate(timeout=30)
        with open(os.path.join(workdir, "x.txt"), "rb") as f:
            rows = f.read().decode("latin-1").split("\r\n")[6:-1]
        if run.returncode != 0 or len(rows) != 5:
            fail(f"{shown[1]}: status {run.returncode}, {len(rows)} rows: {err}")

        # Three cycles saved, then shown in a window (here on the offscreen
        # platform, still up after two seconds).
        run = start(shown[2])
        _, err = run.communicate(timeout=30)
        if run.returncode != 0 or os.path.getsize(os.path.join(workdir, "c.bin")) != 20 + 3 * 32768:
            fail(f"{shown[2]}: status {run.returncode}: {err}")
        run = start(shown[3], QT_QPA_PLATFORM="offscreen")
        time.sleep(2.0)
        if run.poll() is not None:
            fail(f"{shown[3]}: ended with status {run.returncode}: {run.communicate()[1]}")
        os.killpg(run.pid, signal.SIGTERM)
        run.communicate(timeout=10)

        # Five frames' peaks of the 113 Hz, 0.7 V sine: its frequency and RMS.
        run = start(shown[4])
        out, err = run.communicate(timeout=30)
        lines = out.splitlines()
        if run.returncode != 0 or lines[:1] != ["frame,peak_Hz,peak_dBV"] or len(lines) != 6:
            fail(f"{shown[4]}: status {run.returncode}, printed {out!r}: {err}")
        for line in lines[1:]:
            _, hertz, dbv = line.split(",")
            if abs(float(hertz) - 113) > 0.005 * 113 or abs(float(dbv) + 6.11) > 0.5:
                fail(f"{shown[4]}: the peak {line!r}")

        # The mean frequency, through awk: the simulated 50 Hz sine.
        run = start(shown[5])
        out, err = run.communicate(timeout=30)
        match = re.fullmatch(r"([0-9.]+) Hz\n", out)
        if run.returncode != 0 or not match or abs(float(match.group(1)) - 50) > 1:
            fail(f"{shown[5]}: status {run.returncode}, printed {out!r}: {err}")

        # Last night's recording (the five rows) in the viewer, still up after
        # two seconds, and drawn without a display.
        shutil.copy(os.path.join(workdir, "x.txt"), os.path.join(workdir, "night.txt"))
        run = start(shown[8], QT_QPA_PLATFORM="offscreen")
        time.sleep(2.0)
        if run.poll() is not None:
            fail(f"{shown[8]}: ended with status {run.returncode}: {run.communicate()[1]}")
        os.killpg(run.pid, signal.SIGTERM)
        run.communicate(timeout=10)
        run = start(shown[9])
        _, err = run.communicate(timeout=30)
        with open(os.path.join(workdir, "night.png"), "rb") as f:
            header = f.read(24)
        if run.returncode != 0 or header[:8] != b"\x89PNG\r\n\x1a\n" or \
                header[16:24] != (1600).to_bytes(4, "big") + (500).to_bytes(4, "big"):
            fail(f"{shown[9]}: status {run.returncode}, {header!r}: {err}")
    print("the man page's examples: ok")


if __name__ == "__main__":
    main()
