#!/usr/bin/env python3
"""Draws the edge pictures of the trigger buttons: 18 x 18 pixels, 16
colours, a black stroke on a grey background that the button treats as
transparent (the colour of the bottom-left pixel)."""
import struct

W = H = 18
PALETTE = [(0, 0, 0), (0xC0, 0xC0, 0xC0)] + [(0, 0, 0)] * 14  # 0 black, 1 background

def edge(rising):
    rows = [[1] * W for _ in range(H)]
    low, high = 13, 4            # y of the low and high levels
    for x in range(2, 8):
        rows[low if rising else high][x] = 0
    for y in range(high, low + 1):
        rows[y][8] = 0
    for x in range(8, 16):
        rows[high if rising else low][x] = 0
    # an arrow head on the vertical stroke shows the direction
    mid = (high + low) // 2
    for d in (1, 2):
        yy = mid - d + 1 if rising else mid + d - 1
        rows[yy + (1 if rising else -1) * 0][8 - d] = 0
        rows[yy][8 + d] = 0
    return rows

def bmp4(rows):
    row_size = ((W * 4 + 31) // 32) * 4
    data = bytearray()
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for x in range(0, W, 2):
            hi = rows[y][x]
            lo = rows[y][x + 1] if x + 1 < W else 0
            row.append((hi << 4) | lo)
        row += b"\0" * (row_size - len(row))
        data += row
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(data), 3780, 3780, 16, 0)
    return header + info + palette + data

for name, rising in (("edge_rising", True), ("edge_falling", False)):
    with open(f"assets/{name}.bmp", "wb") as f:
        f.write(bmp4(edge(rising)))
