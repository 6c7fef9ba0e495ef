"""Started for real hardware with none attached: within two seconds the trace
area says why over the grid, with how to try without hardware (the command,
and the desktop menu's way, on lines of their own), and stderr says it once,
in one line."""
import os
import time

from driver import Tarvix, check, read_bmp, run, wait_for


def light_pixels(pixel, x0, y0, x1, y1):
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = pixel(x, y)
            count += r > 160 and r == g == b
    return count


def test(binary, workdir):
    app = Tarvix(binary, [], workdir, os.path.join(workdir, "config"))
    try:
        started = time.monotonic()
        wait_for(lambda: "tarvix: " in app.stderr_text(), "the reason on stderr", timeout=2.0)

        def shown():
            _, _, pixel = read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))
            return light_pixels(pixel, 0, 125, 344, 180) > 30

        wait_for(shown, "the reason in the trace area", timeout=2.0 - (time.monotonic() - started))
        _, _, pixel = read_bmp(app.grab("screen.bmp", 0, 0, 344, 303))
        check(light_pixels(pixel, 0, 0, 344, 125) + light_pixels(pixel, 0, 180, 344, 303) == 0,
              "the notice, in the middle")
        # Its lines: the reason, the command, the desktop menu's way: runs of
        # rows with letters, apart.
        rows = [light_pixels(pixel, 0, y, 344, y + 1) > 0 for y in range(303)]
        lines = sum(1 for y in range(1, 303) if rows[y] and not rows[y - 1])
        check(lines >= 3, f"{lines} lines of text")
        time.sleep(2.2)  # two more checks
        reasons = [line for line in app.stderr_text().splitlines() if line.startswith("tarvix: ")]
        check(reasons == ["tarvix: No FTDI device is attached; to try without one: "
                          "tarvix --simulate"], f"the reason is written once: {reasons!r}")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
