"""Exit from the File menu while a recording runs: the program is gone at once
and the data file is complete, every row taken whole and in order."""
import time

from driver import check, data_file, recorder_value, run, samples_at_rest, start_replay, wait_for


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        data = app.start_recording()
        wait_for(lambda: len(data_file(data)[1]) >= 2, "two rows")
        asked = time.monotonic()
        check(app.exit() == 0, "exit status")
        check(time.monotonic() - asked < 2.0, "the program took long to end")
        header, rows = data_file(data)
        check(len(header) == 6 and header[4] == "N    VALUE", f"header: {header!r}")
        value = recorder_value(samples)
        check(rows == [f"{n} {value}" for n in range(1, len(rows) + 1)], f"rows: {rows!r}")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
