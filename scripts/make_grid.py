#!/usr/bin/env python3
"""Draws assets/grid.bmp, the trace area's background: 344 x 303 pixels, black,
a 10 x 8 grid of 32-pixel divisions from x 11 to 331 and y 20 to 276, dotted
inner lines, solid border, small ticks on the centre lines, and free room at
the top right where the "Recording" label goes."""
import sys

from picture import Canvas

W, H = 344, 303
X0, X1, Y0, Y1, DIV = 11, 331, 20, 276, 32
GRID = (0x40, 0x60, 0x40)     # dim green lines
BORDER = (0x70, 0xA0, 0x70)
CENTRE = (0x60, 0x90, 0x60)

canvas = Canvas(W, H, (0, 0, 0))
put = canvas.put

for i in range(11):                     # vertical lines
    x = X0 + i * DIV
    for y in range(Y0, Y1 + 1):
        if i in (0, 10):
            put(x, y, BORDER)
        elif (y - Y0) % 4 == 0:
            put(x, y, GRID)
for j in range(9):                      # horizontal lines
    y = Y0 + j * DIV
    for x in range(X0, X1 + 1):
        if j in (0, 8):
            put(x, y, BORDER)
        elif (x - X0) % 4 == 0:
            put(x, y, GRID)
cx, cy = X0 + 5 * DIV, Y0 + 4 * DIV     # minor ticks on the centre lines
for x in range(X0, X1 + 1, DIV // 5):
    for d in (-2, -1, 0, 1, 2):
        put(x, cy + d, CENTRE)
for y in range(Y0, Y1 + 1, DIV // 5):
    for d in (-2, -1, 0, 1, 2):
        put(cx + d, y, CENTRE)

canvas.write_bmp24(sys.argv[1] if len(sys.argv) > 1 else "assets/grid.bmp")
