#!/usr/bin/env python3
"""Draws the game's icon: a football on a green rounded square, with a gold pass arc, as PNGs
of the sizes the desktop's hicolor theme asks for (anti-aliased by supersampling). Standard
library only. Run from anywhere:
    python3 tools/icon/make_icon.py [output-folder]
The default folder is assets/icons: passchain.png (256 x 256, the window's icon) and
passchain-N.png for each smaller N in SIZES; each installs as the theme's NxN/apps/passchain.png.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUB = 4  # samples per pixel along each axis at 256 px; smaller icons take more

GREEN = (0x1B, 0x8A, 0x4C)
GREEN_DARK = (0x0B, 0x5D, 0x30)
WHITE = (0xF7, 0xF7, 0xF7)
INK = (0x1E, 0x27, 0x2E)
GOLD = (0xFD, 0xCB, 0x6E)


def rounded_square(x, y, r):
    """Inside a square of side 1 with corners rounded by r (coordinates 0..1)."""
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pentagon(x, y, cx, cy, radius, turn):
    """Inside a regular pentagon."""
    angle = math.atan2(y - cy, x - cx) - turn
    sector = 2 * math.pi / 5
    a = (angle % sector) - sector / 2
    apothem = radius * math.cos(math.pi / 5)
    return math.hypot(x - cx, y - cy) * math.cos(a) <= apothem


def colour_at(x, y):
    """The colour of the point (x, y), both 0..1 from the top left; None outside the icon."""
    if not rounded_square(x, y, 0.2):
        return None
    # Background: green, darker towards the bottom.
    t = y
    base = tuple(int(g + (d - g) * t * 0.8) for g, d in zip(GREEN, GREEN_DARK))
    # The pass: a gold arc from the bottom left over the ball.
    arc = math.hypot(x - 0.5, y - 1.05)
    if abs(arc - 0.78) < 0.035 and y < 0.62:
        base = GOLD
    # The ball.
    bx, by, br = 0.5, 0.56, 0.27
    d = math.hypot(x - bx, y - by)
    if d <= br + 0.02:
        if d > br:
            return INK  # outline
        if pentagon(x, y, bx, by, 0.09, -math.pi / 2):
            return INK
        # Seams from the centre patch to the rim, with rim patches.
        for k in range(5):
            a = -math.pi / 2 + k * 2 * math.pi / 5
            px, py = bx + math.cos(a) * 0.235, by + math.sin(a) * 0.235
            if pentagon(x, y, px, py, 0.06, a + math.pi):
                return INK
            # Distance to the seam segment.
            sx, sy = bx + math.cos(a) * 0.09, by + math.sin(a) * 0.09
            vx, vy = px - sx, py - sy
            u = max(0.0, min(1.0, ((x - sx) * vx + (y - sy) * vy) / (vx * vx + vy * vy)))
            if math.hypot(x - (sx + vx * u), y - (sy + vy * u)) < 0.008:
                return INK
        # A little shading towards the bottom right.
        shade = 1 - 0.18 * max(0.0, ((x - bx) + (y - by)) / (2 * br))
        return tuple(int(c * shade) for c in WHITE)
    return base


def draw(size):
    sub = max(SUB, SUB * 64 // size)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(sub):
                for sx in range(sub):
                    c = colour_at((px + (sx + 0.5) / sub) / size, (py + (sy + 0.5) / sub) / size)
                    if c is None:
                        continue
                    r += c[0]
                    g += c[1]
                    b += c[2]
                    a += 1
            n = sub * sub
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // n))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def write_png(path, rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "icons")
    for size in SIZES:
        rows = draw(size)
        out = os.path.join(folder, "passchain.png" if size == 256 else "passchain-%d.png" % size)
        write_png(out, rows, size)
        print("icon written to " + os.path.normpath(out))


if __name__ == "__main__":
    main()
