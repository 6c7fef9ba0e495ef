"""A recording at "1s" of a replayed capture: the data file's six header lines
and one row a second, numbered from 1, each holding 127 less the mean of
samples 2 to 5."""
import time

from driver import check, data_file, recorder_value, run, samples_at_rest, start_replay, wait_for


def test(binary, workdir):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        data = app.start_recording()
        started = time.monotonic()
        wait_for(lambda: len(data_file(data)[1]) >= 3, "three rows", timeout=6)
        elapsed = time.monotonic() - started
        header, rows = data_file(data)
        check(header[0].startswith("DATE: "), f"line 1: {header[0]!r}")
        check(header[1:] == ["TIME STEP: 1 = 1 s", "VOLTAGE STEP: 1 = 0.01 V", "", "N    VALUE", ""],
              f"header: {header!r}")
        value = recorder_value(samples)
        check(rows[:3] == [f"{n} {value}" for n in (1, 2, 3)], f"rows: {rows!r}")
        check(2.5 <= elapsed <= 4.5, f"three rows took {elapsed:.1f} s")
        check(app.exit() == 0, "exit status")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
