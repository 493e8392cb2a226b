#!/usr/bin/env python3
"""Draws the demo catalog's sample creatives (icons 512x512, interstitials 1920x1080) as PNGs.

Standard library only. Run from anywhere:
    python3 tools/studio-server/make_sample_creatives.py [catalog folder]
"""
import math
import os
import struct
import sys
import zlib

# 5x7 capitals and digits for the titles.
FONT = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01111 10000 10000 10000 10000 10000 01111", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01111 10000 10000 10011 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "11111 00100 00100 00100 00100 00100 11111", "K": "10001 10010 10100 11000 10100 10010 10001",
    "L": "10000 10000 10000 10000 10000 10000 11111", "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 11001 10101 10011 10001 10001 10001", "O": "01110 10001 10001 10001 10001 10001 01110",
    "P": "11110 10001 10001 11110 10000 10000 10000", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "Y": "10001 10001 01010 00100 00100 00100 00100",
    "W": "10001 10001 10001 10101 10101 11011 10001", "!": "00100 00100 00100 00100 00100 00000 00100",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(w * h * 4)

    def set(self, x, y, rgba):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 4
            a = rgba[3] / 255.0
            for k in range(3):
                self.px[i + k] = int(rgba[k] * a + self.px[i + k] * (1 - a))
            self.px[i + 3] = max(self.px[i + 3], rgba[3])

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = bytes(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + b"\xff"
            self.px[y * self.w * 4:(y + 1) * self.w * 4] = c * self.w

    def stripes(self, every, rgba):
        for y in range(self.h):
            if (y // every) % 2 == 0:
                for x in range(0, self.w):
                    self.set(x, y, rgba)

    def disc(self, cx, cy, r, rgba):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x - cx, y - cy)
                if d <= r:
                    self.set(x, y, rgba)

    def ball(self, cx, cy, r):
        self.disc(cx, cy + r * 0.08, r, (0, 0, 0, 70))
        self.disc(cx, cy, r, (250, 250, 250, 255))
        for k in range(5):
            a = k * 2 * math.pi / 5 - math.pi / 2
            self.disc(cx + math.cos(a) * r * 0.78, cy + math.sin(a) * r * 0.78, r * 0.17, (30, 30, 30, 255))
        self.disc(cx, cy, r * 0.3, (30, 30, 30, 255))
        self.disc(cx - r * 0.35, cy - r * 0.4, r * 0.18, (255, 255, 255, 120))

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, rgba)

    def text(self, s, cx, cy, scale, rgba):
        width = len(s) * 6 * scale - scale
        x0, y0 = int(cx - width / 2), int(cy - 7 * scale / 2)
        for n, ch in enumerate(s.upper()):
            rows = FONT.get(ch, FONT[" "]).split()
            for ry, row in enumerate(rows):
                for rx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x0 + (n * 6 + rx) * scale, y0 + ry * scale,
                                  x0 + (n * 6 + rx + 1) * scale, y0 + (ry + 1) * scale, rgba)

    def round_corners(self, radius):
        for y in range(self.h):
            for x in range(self.w):
                dx = max(radius - x, 0, x - (self.w - 1 - radius))
                dy = max(radius - y, 0, y - (self.h - 1 - radius))
                if dx and dy and math.hypot(dx, dy) > radius:
                    self.px[(y * self.w + x) * 4 + 3] = 0

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.w * 4:(y + 1) * self.w * 4]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


GAMES = [
    # project, title, top colour, bottom colour, accent
    (1043, "KEEPER HERO", (40, 150, 70), (10, 80, 35), (255, 215, 60)),
    (1044, "PENALTY KINGS", (40, 90, 190), (15, 30, 90), (255, 170, 40)),
    (1045, "DRIBBLE DASH", (200, 60, 50), (90, 20, 40), (255, 240, 200)),
]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "studio-catalog")
    for project, title, top, bottom, accent in GAMES:
        icon = Canvas(512, 512)
        icon.gradient(top, bottom)
        icon.stripes(64, (255, 255, 255, 18))
        icon.ball(256, 220, 130)
        icon.text(title.split()[0], 256, 420, 9, accent + (255,))
        icon.round_corners(90)
        icon.save(os.path.join(root, "ads", str(project), "icon.png"))

        inter = Canvas(1920, 1080)
        inter.gradient(top, bottom)
        inter.stripes(120, (255, 255, 255, 16))
        inter.rect(1260, 250, 1280, 760, (255, 255, 255, 230))
        inter.rect(1760, 250, 1780, 760, (255, 255, 255, 230))
        inter.rect(1260, 250, 1780, 270, (255, 255, 255, 230))
        inter.ball(1520, 640, 110)
        inter.text(title, 640, 420, 13, accent + (255,))
        inter.text("PLAY NOW!", 640, 640, 12, (255, 255, 255, 255))
        inter.save(os.path.join(root, "ads", str(project), "interstitial.png"))


if __name__ == "__main__":
    main()
