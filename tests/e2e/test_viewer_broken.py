"""The recording viewer on three broken files, opened at once: a header that
does not parse, rows that are not numbers, and binary junk with a torn last
row. Each window shows what can be read and says what was left out and on
which line; nothing crashes or hangs, and the program ends when the last
window closes."""
import os

from driver import Tarvix, check, find_window, run, svg_texts, wait_for, write_recording


def rows(first, last):
    return "".join(f"{n} {n % 50}\r\n" for n in range(first, last + 1)).encode()


def test(binary, workdir):
    files = {
        "header.txt": (b"DATE: sometime\r\nTIME STEP: 1 = x s\r\nVOLT\xffAGE STEP\r\n\r\n" +
                       rows(1, 20),
                       ["line 1: start date not understood", "line 2: TIME STEP not understood",
                        "no VOLTAGE STEP", "line 3: not part of a header"],
                       "20 rows shown"),
        "words.txt": (None, ["lines 9, 10 and 12: not a row, left out"], "27 rows shown"),
        "junk.txt": (None, ["line 17: not a row, left out", "line 28: incomplete, not shown"],
                     "20 rows shown"),
    }
    with open(os.path.join(workdir, "header.txt"), "wb") as f:
        f.write(files["header.txt"][0])
    write_recording(os.path.join(workdir, "words.txt"),
                    rows(1, 2) + b"three 3\r\n4 four\r\n" + rows(5, 5) + b"\xfe\xff\r\n" +
                    rows(7, 30))
    write_recording(os.path.join(workdir, "junk.txt"),
                    rows(1, 10) + bytes(b for b in range(256) if b != 10) * 4000 + b"\r\n" +
                    rows(11, 20) + b"21 1")
    names = list(files)
    app = Tarvix(binary, [item for name in names for item in ("--open", name)], workdir,
                 os.path.join(workdir, "config"), title=f"{names[0]} - Tarvix")
    try:
        for name in names:
            window = wait_for(lambda: find_window(f"{name} - Tarvix"), f"the window of {name}")
            app.window = window
            path = app.save_through_dialog("ctrl+e", "Export View", name + ".svg", 1000)
            texts = svg_texts(path)
            notes = [t for t in texts if t.startswith(("line ", "lines ", "no "))]
            check(len(notes) == len(files[name][1]), f"{name}: a line for each: {texts!r}")
            for expected in files[name][1]:
                check(any(note.startswith(expected) for note in notes),
                      f"{name}: {expected!r} in {notes!r}")
            check(any(t.startswith(files[name][2]) for t in texts), f"{name}: {texts!r}")
            check(app.alive(), f"alive after {name}")
        for name in names:
            app.key("ctrl+w", window=find_window(f"{name} - Tarvix"))
        check(app.wait_exit() == 0, "the program ends with its last window")
    finally:
        app.kill()


if __name__ == "__main__":
    raise SystemExit(run(test))
