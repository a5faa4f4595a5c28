#!/usr/bin/env python3
"""Draws the placeholder avatar (pixmaps/dummy_avatar.png): a 300 x 300 RGBA PNG
of a neutral head-and-shoulders silhouette on a rounded blue-grey tile.

Uses only the standard library, so it runs on any machine with Python 3:
    python3 make_dummy_avatar.py [output.png]
The result is committed; rerun this only to change the picture.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 300
SUPERSAMPLE = 4  # samples per pixel along each axis, for smooth edges

TILE_TOP = (0x8f, 0xa8, 0xc0)
TILE_BOTTOM = (0x5d, 0x76, 0x8f)
FIGURE = (0xf2, 0xf5, 0xf8)
TILE_RADIUS = 48.0


def inside_rounded_square(x, y):
    r = TILE_RADIUS
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_figure(x, y):
    # Head: a circle.
    if (x - 150.0) ** 2 + (y - 112.0) ** 2 <= 54.0 ** 2:
        return True
    # Shoulders: the upper half of an ellipse, cut off by the tile's bottom edge.
    if y >= 186.0:
        dx = (x - 150.0) / 104.0
        dy = (y - 272.0) / 86.0
        return dx * dx + dy * dy <= 1.0
    return False


def pixel(px, py):
    """Returns (r, g, b, a) for one pixel, averaging SUPERSAMPLE^2 samples."""
    acc = [0.0, 0.0, 0.0, 0.0]
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = px + (sx + 0.5) / n
            y = py + (sy + 0.5) / n
            if not inside_rounded_square(x, y):
                continue
            t = y / SIZE
            if inside_figure(x, y):
                colour = FIGURE
            else:
                colour = tuple(a + (b - a) * t for a, b in zip(TILE_TOP, TILE_BOTTOM))
            acc[0] += colour[0]
            acc[1] += colour[1]
            acc[2] += colour[2]
            acc[3] += 255.0
    samples = float(n * n)
    alpha = acc[3] / samples
    if alpha == 0.0:
        return (0, 0, 0, 0)
    # Colours were summed only over covered samples: un-premultiply.
    covered = acc[3] / 255.0
    return tuple(int(round(c / covered)) for c in acc[:3]) + (int(round(alpha)),)


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def encode_png(rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)  # filter type 0 per row
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "pixmaps", "dummy_avatar.png")
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            row.extend(pixel(px, py))
        rows.append(row)
    with open(out, "wb") as f:
        f.write(encode_png(rows))


if __name__ == "__main__":
    main()
