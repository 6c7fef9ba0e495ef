#!/usr/bin/env python3
"""Draws the application icon: a rounded slate oscilloscope face on a
transparent background with a green screen, a yellow trace and two knobs.

    scripts/make_icon.py               writes all three below
    assets/tarvix.png      64 x 64 RGBA, the window icon where Qt's SVG icon engine is missing
    assets/tarvix-48.png   48 x 48 RGBA, the icon theme's 48x48 size
    assets/tarvix.svg      the same drawing as a scalable picture, the window icon

The pictures are drawn pixel by pixel from one description in 64-unit
coordinates, scaled for each size; only zlib and struct are used."""
import math
import struct
import zlib

from picture import Canvas

UNITS = 64
CLEAR = (0, 0, 0, 0)
CASE = (70, 80, 98, 255)
EDGE = (150, 160, 178, 255)
SCREEN = (14, 40, 20, 255)
GRID = (40, 96, 52, 255)
TRACE = (255, 230, 40, 255)
KNOB = (206, 210, 216, 255)
MARK = (50, 56, 68, 255)

# The drawing, in units of a 64-unit square.
OUTER = (2, 6, 61, 57, 8)        # x0, y0, x1, y1, corner radius
INNER = (4, 8, 59, 55, 7)
SCREEN_BOX = (9, 13, 45, 50, 3)
KNOBS = ((53, 22), (53, 41))
KNOB_RADIUS = 5


def sine_y(x):
    x0, y0, x1, y1, _ = SCREEN_BOX
    phase = (x - x0 - 2) / (x1 - x0 - 4) * 2 * math.pi
    return (y0 + y1) / 2 - 13 * math.sin(phase)


def raster(size):
    k = size / UNITS
    canvas = Canvas(size, size, CLEAR)
    put = canvas.put

    def rounded(box, c):
        x0, y0, x1, y1, r = (round(v * k) for v in box)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx = max(x0 + r - x, 0, x - (x1 - r))
                dy = max(y0 + r - y, 0, y - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    put(x, y, c)

    rounded(OUTER, EDGE)
    rounded(INNER, CASE)
    rounded(SCREEN_BOX, SCREEN)
    sx0, sy0, sx1, sy1, _ = (round(v * k) for v in SCREEN_BOX)
    step = max(2, round(8 * k))
    for x in range(sx0 + step // 2, sx1, step):
        for y in range(sy0 + 2, sy1 - 1, 2):
            put(x, y, GRID)
    for y in range(sy0 + step // 2, sy1, step):
        for x in range(sx0 + 2, sx1 - 1, 2):
            put(x, y, GRID)
    previous = None
    for x in range(sx0 + 2, sx1 - 1):
        y = round(sine_y(x / k) * k)
        span = [y] if previous is None else range(min(previous, y), max(previous, y) + 1)
        for yy in span:
            put(x, yy, TRACE)
            if size >= 64:
                put(x, yy + 1, TRACE)  # a two-pixel stroke reads better at full size
        previous = y
    for cx, cy in KNOBS:
        canvas.disc(round(cx * k), round(cy * k), round(KNOB_RADIUS * k), KNOB)
        for d in range(1, round(4 * k) + 1):
            put(round(cx * k), round(cy * k) - d, MARK)
    return canvas


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def png(canvas):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in canvas.pixels)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def colour(c):
    return "#%02x%02x%02x" % c[:3]


def svg():
    def rect(box, c):
        x0, y0, x1, y1, r = box
        return (f'<rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="{y1 - y0 + 1}" '
                f'rx="{r}" fill="{colour(c)}"/>')

    x0, y0, x1, y1, _ = SCREEN_BOX
    grid = [f'<line x1="{x + 0.5}" y1="{y0 + 2}" x2="{x + 0.5}" y2="{y1 - 1}"/>'
            for x in range(x0 + 4, x1, 8)]
    grid += [f'<line x1="{x0 + 2}" y1="{y + 0.5}" x2="{x1 - 1}" y2="{y + 0.5}"/>'
             for y in range(y0 + 4, y1, 8)]
    trace = " ".join(f"{x + 0.5:.1f},{sine_y(x) + 1:.2f}" for x in range(x0 + 2, x1 - 1))
    knobs = "".join(
        f'<circle cx="{cx + 0.5}" cy="{cy + 0.5}" r="{KNOB_RADIUS + 0.5}" fill="{colour(KNOB)}"/>'
        f'<line x1="{cx + 0.5}" y1="{cy - 4}" x2="{cx + 0.5}" y2="{cy + 0.5}" '
        f'stroke="{colour(MARK)}" stroke-width="1"/>' for cx, cy in KNOBS)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
        f'  {rect(OUTER, EDGE)}\n'
        f'  {rect(INNER, CASE)}\n'
        f'  {rect(SCREEN_BOX, SCREEN)}\n'
        f'  <g stroke="{colour(GRID)}" stroke-width="1" stroke-dasharray="1 1">'
        + "".join(grid) + '</g>\n'
        f'  <polyline points="{trace}" fill="none" stroke="{colour(TRACE)}" '
        'stroke-width="2" stroke-linejoin="round"/>\n'
        f'  {knobs}\n'
        '</svg>\n')


if __name__ == "__main__":
    with open("assets/tarvix.png", "wb") as f:
        f.write(png(raster(64)))
    with open("assets/tarvix-48.png", "wb") as f:
        f.write(png(raster(48)))
    with open("assets/tarvix.svg", "w") as f:
        f.write(svg())
