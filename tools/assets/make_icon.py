#!/usr/bin/env python3
"""Draws the program icon (a console-blue tile with an arrow sending down into a slot)
and writes it as a Windows .ico with 16, 32 and 48 pixel images."""
import struct
import sys


def pixel(size, x, y):
    s = size / 32.0
    cx, cy = x / s, y / s
    # Rounded tile.
    r = 6
    inside = True
    for (ox, oy) in ((r, r), (31 - r, r), (r, 31 - r), (31 - r, 31 - r)):
        if (cx < r and ox == r or cx > 31 - r and ox == 31 - r) and (cy < r and oy == r or cy > 31 - r and oy == 31 - r):
            inside = (cx - ox) ** 2 + (cy - oy) ** 2 <= r * r
    if not inside:
        return (0, 0, 0, 0)
    white = (255, 255, 255, 255)
    # Arrow: a shaft and a head pointing down.
    if 13 <= cx <= 18 and 5 <= cy <= 15:
        return white
    if 15 <= cy <= 22 and abs(cx - 15.5) <= (22 - cy) * 1.1:
        return white
    # The slot it goes into.
    if 24 <= cy <= 26 and 7 <= cx <= 24:
        return (200, 230, 255, 255)
    shade = int(40 * cy / 31)
    return (30 + shade // 2, 110 + shade, 200 + shade // 2, 255)


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            row += bytes((b, g, r, a))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main(path):
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "brantle.ico")
