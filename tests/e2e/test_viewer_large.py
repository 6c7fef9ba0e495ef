"""The recording viewer on a million rows (eleven and a half days at 1 s):
tarvix --open shows the whole recording in a window of its own, its axis
beginning at the recording's start; zoomed in by the keys it shows fewer
rows; its export says what the view shows. (The time it takes, beside awk on
the same file, is measured by bench/viewer_bench.cpp, not here.)"""
import math
import os
import subprocess

from driver import Tarvix, check, read_bmp, run, svg_texts, write_recording, xdotool

ROWS = 1_000_000
LINE = (26, 86, 176)  # the plot's line


def generate(path):
    rows = ((n, max(-128, min(127, int(100 - n / 10000 + 20 * math.sin(n / 8000)))))
            for n in range(1, ROWS + 1))
    write_recording(path, rows, volts="0.1")


def export(app, name):
    """Ctrl+E, the name: the texts of the SVG written."""
    return svg_texts(app.save_through_dialog("ctrl+e", "Export View", name, 1000))


def line_pixels(app, name):
    """How many pixels of the window show the plot's line."""
    path = os.path.join(app.workdir, name)
    subprocess.run(["import", "-window", app.window, "-type", "TrueColor", f"bmp3:{path}"],
                   check=True, timeout=10)
    width, height, pixel = read_bmp(path)
    return sum(1 for y in range(0, height, 2) for x in range(0, width, 2)
               if pixel(x, y) == LINE)


def test(binary, workdir):
    data = os.path.join(workdir, "big.txt")
    generate(data)
    app = Tarvix(binary, ["--open", data], workdir, os.path.join(workdir, "config"),
                 title="big.txt - Tarvix")
    try:
        check(line_pixels(app, "whole.bmp") > 1000, "the line is drawn")
        texts = export(app, "whole.svg")
        check("big.txt: 1,000,000 rows, one every 1 s, divider 1:10" in texts,
              f"the caption: {texts[:3]!r}")
        check(any(t.startswith("1,000,000 rows shown: min ") for t in texts), f"{texts[:3]!r}")
        check("16 Dec 2026 08:00:12" in texts, f"the axis starts at the start: {texts!r}")
        check("27 Dec 2026 21:46:52" in texts, f"and ends at the last row: {texts!r}")

        # Three times twice as close, about the middle (no cursor: the mouse
        # is away from the plot).
        xdotool("mousemove", "--sync", 1020, 760)
        app.key("plus", "plus", "plus")
        texts = export(app, "zoomed.svg")
        shown = [t for t in texts if " rows shown: " in t]
        # An eighth of the rows, both ends of the view included.
        check(shown and shown[0].startswith("125,001 rows shown"), f"zoomed: {shown!r}")
        check("16 Dec 2026 08:00:12" not in texts, "the start is out of view")
        app.key("Home")
        texts = export(app, "home.svg")
        check("16 Dec 2026 08:00:12" in texts, "Home shows all again")

        app.key("ctrl+w")
        check(app.wait_exit() == 0, "closing the last viewer ends the program")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
