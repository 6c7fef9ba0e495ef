"""tarvix --plot without a display: the recording viewer's picture of a data
file as PNG or SVG. The time axis reads the recording's start: two files that
differ only in their start give pictures that differ only in the axis's
labels, and the SVG holds the start's date and time. A file that cannot be
read, or a picture that cannot be written, is refused with the reason and
status 1; what was left out of a bad file is said on stderr."""
import os
import struct
import zlib

from driver import check, run, svg_texts, write_recording
from unattended import run_to_end

START = "16 Dec 2026 08:00:12"
LATER = "16 Dec 2026 09:30:12"


def read_png(path):
    """(width, height, rows of pixel bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            check(depth == 8 and colour in (2, 6), f"{path}: depth {depth}, colour {colour}")
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up, corner = previous[x], previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def plot(binary, workdir, start, picture, size="640x360"):
    folder = os.path.join(workdir, start.replace(" ", "_").replace(":", ""))
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "data.txt")
    write_recording(data, [(n, (n * 7) % 120 - 60) for n in range(1, 201)], date=start, seconds=10)
    status, out, err = run_to_end(binary, ["--plot", data, "--output", picture, "--size", size],
                                  folder)
    check(status == 0, f"status {status}: {err}")
    check(out == "", f"nothing on stdout: {out!r}")
    return os.path.join(folder, picture)


def test(binary, workdir):
    width, height, first = read_png(plot(binary, workdir, START, "p.png"))
    check((width, height) == (640, 360), f"size {width} x {height}")
    _, _, second = read_png(plot(binary, workdir, LATER, "p.png"))
    differing = [y for y in range(height) if first[y] != second[y]]
    check(differing, "the start shows in the picture")
    check(min(differing) >= height - 45, f"only the axis's labels differ: rows {differing}")

    texts = svg_texts(plot(binary, workdir, START, "p.svg"))
    check(START in texts, f"the axis begins at the start: {texts!r}")
    check("16 Dec 2026 08:33:32" in texts, f"and ends at the last row: {texts!r}")
    check("08:10" in texts and "08:20" in texts, f"clock-time ticks: {texts!r}")
    check("data.txt: 200 rows, one every 10 s, divider 1:1" in texts, f"caption: {texts!r}")
    check(LATER in svg_texts(plot(binary, workdir, LATER, "p.svg")), "the later start")

    # A bad file: shown as far as it can be read, the rest said on stderr.
    bad = os.path.join(workdir, "bad.txt")
    write_recording(bad, b"1 5\r\n2 x\r\n3 7\r\n")
    status, out, err = run_to_end(binary, ["--plot", bad, "--output", "bad.png"], workdir)
    check(status == 0 and os.path.getsize(os.path.join(workdir, "bad.png")) > 1000, err)
    check("tarvix: bad.txt: line 8: not a row, left out" in err, f"stderr: {err!r}")

    missing = os.path.join(workdir, "missing.txt")
    for args, message in [
        (["--plot", missing, "--output", "m.png"],
         f'tarvix: Cannot read file "{missing}". No such file or directory.'),
        (["--plot", bad, "--output", "/nonexistent/x.png"],
         'tarvix: Cannot create file "/nonexistent/x.png". No such file or directory'),
    ]:
        status, out, err = run_to_end(binary, args, workdir)
        check(status == 1, f"{args}: status {status}")
        check(message in err, f"{args}: {err!r}")
    check(not os.path.exists(os.path.join(workdir, "m.png")), "no picture of a missing file")


if __name__ == "__main__":
    raise SystemExit(run(test))
