"""Exit from the File menu while a recording runs: the program is gone at once
and the data file is complete, every row taken whole and in order."""
import os
import time

from driver import check, run, samples_at_rest, start_replay, wait_for
from test_recording import rows_of


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        data = os.path.join(workdir, "data.txt")
        app.press("1s")
        wait_for(lambda: os.path.exists(data) and len(rows_of(data)[1]) >= 2, "two rows")
        asked = time.monotonic()
        check(app.exit() == 0, "exit status")
        check(time.monotonic() - asked < 2.0, "the program took long to end")
        header, rows = rows_of(data)
        check(len(header) == 6 and header[4] == "N    VALUE", f"header: {header!r}")
        value = 127 - sum(samples[2:6]) // 4
        check(rows == [f"{n} {value}" for n in range(1, len(rows) + 1)], f"rows: {rows!r}")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
