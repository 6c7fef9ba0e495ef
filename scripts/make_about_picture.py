#!/usr/bin/env python3
"""Draws assets/about.bmp, the About box's picture: 90 x 106 pixels, 24 bits
per pixel, a small bench oscilloscope on the dialog's face colour: a slate
case with a green screen and a yellow trace, two knobs, input sockets and
feet."""
import math
import sys

from picture import Canvas

W, H = 90, 106
FACE = (240, 240, 240)
CASE = (88, 98, 116)
CASE_LIGHT = (140, 150, 168)
CASE_DARK = (48, 54, 66)
SCREEN = (12, 36, 18)
GRID = (34, 84, 44)
TRACE = (255, 230, 40)
KNOB = (200, 204, 210)
KNOB_DARK = (110, 114, 120)
SOCKET = (214, 180, 60)

canvas = Canvas(W, H, FACE)
put, rect, disc = canvas.put, canvas.rect, canvas.disc


def bevel(x0, y0, x1, y1, light, dark):
    for x in range(x0, x1 + 1):
        put(x, y0, light)
        put(x, y1, dark)
    for y in range(y0, y1 + 1):
        put(x0, y, light)
        put(x1, y, dark)


# Case with a raised edge, and two feet.
rect(4, 16, 85, 90, CASE)
bevel(4, 16, 85, 90, CASE_LIGHT, CASE_DARK)
rect(10, 91, 20, 95, CASE_DARK)
rect(69, 91, 79, 95, CASE_DARK)

# Screen: sunken edge, a 6 x 5 grid and one cycle and a half of a sine.
SX0, SY0, SX1, SY1 = 10, 22, 58, 62
rect(SX0, SY0, SX1, SY1, SCREEN)
bevel(SX0 - 1, SY0 - 1, SX1 + 1, SY1 + 1, CASE_DARK, CASE_LIGHT)
for x in range(SX0, SX1 + 1, 8):
    for y in range(SY0, SY1 + 1, 2):
        put(x, y, GRID)
for y in range(SY0, SY1 + 1, 8):
    for x in range(SX0, SX1 + 1, 2):
        put(x, y, GRID)
previous = None
for x in range(SX0 + 1, SX1):
    phase = (x - SX0) / (SX1 - SX0) * 3 * math.pi
    y = round((SY0 + SY1) / 2 - 14 * math.sin(phase))
    span = [y] if previous is None else range(min(previous, y), max(previous, y) + 1)
    for yy in span:
        put(x, yy, TRACE)
        put(x, yy + 1, TRACE)  # a two-pixel stroke reads better this small
    previous = y

# Controls to the right of the screen: two knobs with a marker each.
for cy in (30, 50):
    disc(72, cy, 7, KNOB_DARK)
    disc(72, cy, 6, KNOB)
    rect(72, cy - 6, 72, cy - 2, CASE_DARK)

# Below the screen: a row of push buttons and two input sockets.
for i in range(4):
    rect(11 + i * 10, 70, 17 + i * 10, 74, KNOB)
    bevel(11 + i * 10, 70, 17 + i * 10, 74, (255, 255, 255), KNOB_DARK)
for cx in (60, 76):
    disc(cx, 79, 5, SOCKET)
    disc(cx, 79, 2, CASE_DARK)

# A probe lead from the right socket, curving away under the case.
for t in range(0, 41):
    s = t / 40
    x = round(76 + 8 * s)
    y = round(84 + 18 * s * s)
    put(x, y, CASE_DARK)
    put(x + 1, y, CASE_DARK)

canvas.write_bmp24(sys.argv[1] if len(sys.argv) > 1 else "assets/about.bmp")
