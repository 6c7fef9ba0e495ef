"""Ending the window while a recording runs, from the File menu or by SIGTERM
or SIGHUP (a logout, a kill): the program is gone at once with status 0 and
the data file is complete, every row taken whole and in order."""
import os
import shutil
import signal
import time

from driver import check, data_file, recorder_value, run, samples_at_rest, start_replay, wait_for


def ended_while_recording(binary, workdir, end, what):
    samples = samples_at_rest()
    app = start_replay(binary, workdir, samples)
    try:
        data = app.start_recording()
        wait_for(lambda: len(data_file(data)[1]) >= 2, "two rows")
        asked = time.monotonic()
        check(end(app) == 0, f"{what}: exit status")
        check(time.monotonic() - asked < 2.0, f"{what}: the program took long to end")
        header, rows = data_file(data)
        check(len(header) == 6 and header[4] == "N    VALUE", f"{what}: header: {header!r}")
        value = recorder_value(samples)
        check(rows == [f"{n} {value}" for n in range(1, len(rows) + 1)],
              f"{what}: rows: {rows!r}")
    finally:
        app.kill()


def by_signal(number):
    def end(app):
        app.process.send_signal(number)
        return app.wait_exit()
    return end


def test(binary, workdir):
    for end, what in ((lambda app: app.exit(), "File > Exit"),
                      (by_signal(signal.SIGTERM), "SIGTERM"),
                      (by_signal(signal.SIGHUP), "SIGHUP")):
        folder = os.path.join(workdir, what.replace(" ", "").replace(">", "-"))
        os.mkdir(folder)
        ended_while_recording(binary, folder, end, what)
        shutil.rmtree(folder)


if __name__ == "__main__":
    raise SystemExit(run(test))
