#!/usr/bin/env python3
"""Draws assets/tarvix.png, the application icon: 64 x 64 pixels, RGBA, a
rounded slate oscilloscope face on a transparent background with a green
screen, a yellow trace and two knobs. Written with zlib and struct only."""
import math
import struct
import sys
import zlib

from picture import Canvas

S = 64
CLEAR = (0, 0, 0, 0)
CASE = (70, 80, 98, 255)
EDGE = (150, 160, 178, 255)
SCREEN = (14, 40, 20, 255)
GRID = (40, 96, 52, 255)
TRACE = (255, 230, 40, 255)
KNOB = (206, 210, 216, 255)
MARK = (50, 56, 68, 255)

canvas = Canvas(S, S, CLEAR)
put, disc, pixels = canvas.put, canvas.disc, canvas.pixels


def rounded(x0, y0, x1, y1, r, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            dx = max(x0 + r - x, 0, x - (x1 - r))
            dy = max(y0 + r - y, 0, y - (y1 - r))
            if dx * dx + dy * dy <= r * r:
                put(x, y, c)



rounded(2, 6, 61, 57, 8, EDGE)
rounded(4, 8, 59, 55, 7, CASE)

SX0, SY0, SX1, SY1 = 9, 13, 45, 50
rounded(SX0, SY0, SX1, SY1, 3, SCREEN)
for x in range(SX0 + 4, SX1, 8):
    for y in range(SY0 + 2, SY1 - 1, 2):
        put(x, y, GRID)
for y in range(SY0 + 4, SY1, 8):
    for x in range(SX0 + 2, SX1 - 1, 2):
        put(x, y, GRID)
previous = None
for x in range(SX0 + 2, SX1 - 1):
    phase = (x - SX0 - 2) / (SX1 - SX0 - 4) * 2 * math.pi
    y = round((SY0 + SY1) / 2 - 13 * math.sin(phase))
    span = [y] if previous is None else range(min(previous, y), max(previous, y) + 1)
    for yy in span:
        put(x, yy, TRACE)
        put(x, yy + 1, TRACE)
    previous = y

for cy in (22, 41):
    disc(53, cy, 5, KNOB)
    for d in range(1, 5):
        put(53, cy - d, MARK)


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)
png = (b"\x89PNG\r\n\x1a\n" +
       chunk(b"IHDR", struct.pack(">IIBBBBB", S, S, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw, 9)) +
       chunk(b"IEND", b""))
out = sys.argv[1] if len(sys.argv) > 1 else "assets/tarvix.png"
with open(out, "wb") as f:
    f.write(png)
