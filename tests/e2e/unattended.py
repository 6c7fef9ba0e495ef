"""Runs the built program without a window or display, for the whole-program
tests of --record and --capture: no DISPLAY, a fresh settings folder, stdout
and stderr caught. Standard library only."""
import os
import signal
import subprocess

from driver import TIMEOUT, wait_for


def environment(workdir, base=None):
    env = dict(base or os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def run_to_end(binary, args, workdir, timeout=20):
    """Runs the program to its end: (status, stdout, stderr)."""
    result = subprocess.run([binary, *args], cwd=workdir, env=environment(workdir),
                            capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def start(binary, args, workdir, base_environment=None):
    """The program running, its stdout and stderr piped; its environment is
    `base_environment` (ours by default) without a display."""
    return subprocess.Popen([binary, *args], cwd=workdir,
                            env=environment(workdir, base_environment),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def stop(process, signal_number=signal.SIGTERM):
    """Sends the signal and waits for the end: (status, stdout, stderr)."""
    process.send_signal(signal_number)
    out, err = process.communicate(timeout=TIMEOUT)
    return process.returncode, out.decode(), err.decode()


def rows_in(path):
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        return max(0, f.read().count(b"\r\n") - 6)


def wait_for_rows(path, count, timeout=TIMEOUT):
    wait_for(lambda: rows_in(path) >= count, f"{count} rows in {path}", timeout=timeout)
