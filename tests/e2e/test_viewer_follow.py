"""The recording viewer follows a file being recorded: tarvix --record, without
a window, writes five rows at 1 s while tarvix --open shows the file; the
viewer, opened before the rows came, shows all five, from the recording's
start on its axis."""
import os
import re
import time

from driver import Tarvix, check, data_file, run, svg_texts, wait_for
from unattended import rows_in, start


def test(binary, workdir):
    recorder = start(binary, ["--record", "x.txt", "--simulate", "--count", "5"], workdir)
    data = os.path.join(workdir, "x.txt")
    app = None
    try:
        wait_for(lambda: os.path.exists(data) and os.path.getsize(data) > 40, "the header")
        app = Tarvix(binary, ["--open", "x.txt"], workdir, os.path.join(workdir, "config"),
                     title="x.txt - Tarvix")
        shown_at_start = rows_in(data)
        check(shown_at_start < 5, f"the viewer was open before the rows: {shown_at_start}")
        recorder.wait(timeout=20)
        check(recorder.returncode == 0, f"the recorder's status {recorder.returncode}")
        header, rows = data_file(data)
        check(len(rows) == 5, f"five rows recorded: {rows!r}")

        # The picture the viewer exports once it has the five rows.
        def exported():
            path = app.save_through_dialog("ctrl+e", "Export View", "live.svg", 1000)
            texts = svg_texts(path)
            os.remove(path)
            return texts if any(t.startswith("5 rows shown") for t in texts) else None
        texts = wait_for(exported, "five rows in the viewer", timeout=20, interval=0.5)
        check("x.txt: 5 rows, one every 1 s, divider 1:1" in texts, f"caption: {texts[:2]!r}")
        start_text = header[0][len("DATE: "):]
        check(start_text in texts, f"the axis begins at {start_text!r}: {texts!r}")
        volts = [int(row.split(" ")[1]) * 2.5 / 255 for row in rows]
        shown = next(t for t in texts if t.startswith("5 rows shown"))
        match = re.fullmatch(r"5 rows shown: min (-?[\d.]+) V, max (-?[\d.]+) V, mean (-?[\d.]+) V",
                             shown)
        check(match, f"{shown!r}")
        check(abs(float(match.group(1)) - min(volts)) < 0.0006 and
              abs(float(match.group(2)) - max(volts)) < 0.0006 and
              abs(float(match.group(3)) - sum(volts) / 5) < 0.0006, f"{shown!r} for {rows!r}")
        app.key("ctrl+w")
        check(app.wait_exit() == 0, "exit status")
    finally:
        if app:
            app.kill()
        if recorder.poll() is None:
            recorder.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
