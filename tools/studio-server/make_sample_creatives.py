#!/usr/bin/env python3
"""Draws the demo catalog's sample creatives: icons (512x512) and interstitials (1920x1080) as
PNGs, and for some games a short promotional video (MP4, 480x270).

Standard library only; the videos are encoded by the project's own sample-video-encoder (built
with the game: `make build`), which reads the frames drawn here. Run from anywhere:
    python3 tools/studio-server/make_sample_creatives.py [catalog folder] [--encoder PATH]
Without the encoder the pictures are still drawn and the videos are left as they are.
"""
import math
import os
import struct
import subprocess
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
    "W": "10001 10001 10001 10101 10101 11011 10001", "V": "10001 10001 10001 10001 10001 01010 00100", "!": "00100 00100 00100 00100 00100 00000 00100",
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


    def rgb(self):
        out = bytearray(self.w * self.h * 3)
        out[0::3] = self.px[0::4]
        out[1::3] = self.px[1::4]
        out[2::3] = self.px[2::4]
        return bytes(out)

    def copy(self):
        other = Canvas(self.w, self.h)
        other.px[:] = self.px
        return other


GAMES = [
    # project, title, top colour, bottom colour, accent
    (1043, "KEEPER HERO", (40, 150, 70), (10, 80, 35), (255, 215, 60)),
    (1044, "PENALTY KINGS", (40, 90, 190), (15, 30, 90), (255, 170, 40)),
    (1045, "DRIBBLE DASH", (200, 60, 50), (90, 20, 40), (255, 240, 200)),
]


VIDEO_W, VIDEO_H, VIDEO_FPS, VIDEO_SECONDS = 480, 270, 24, 4


def keeper_frame(base, t, accent):
    """A shot at goal and the keeper's dive that saves it; t runs 0..1 and the clip loops."""
    f = base.copy()
    # The goal: two posts and the crossbar.
    f.rect(290, 80, 296, 200, (255, 255, 255, 230))
    f.rect(430, 80, 436, 200, (255, 255, 255, 230))
    f.rect(290, 80, 436, 86, (255, 255, 255, 230))
    phase = (t * 2) % 1.0
    # The keeper slides along the goal line and dives to where the ball goes.
    kx = 363 + math.sin(t * 4 * math.pi) * 30
    ky = 160 - math.sin(phase * math.pi) * 40
    f.disc(kx, ky + 6, 22, (0, 0, 0, 60))
    f.disc(kx, ky, 20, accent + (255,))
    f.rect(int(kx - 30), int(ky - 4), int(kx + 30), int(ky + 4), accent + (255,))
    # The ball flies on an arc from the penalty spot into the keeper's gloves.
    bx = 80 + (kx - 80) * phase
    by = 215 + (ky - 215) * phase - math.sin(phase * math.pi) * 60
    f.disc(bx, 230, 10 * (1 - phase * 0.5), (0, 0, 0, 70))
    f.ball(bx, by, 14)
    if int(t * 8) % 2 == 0:
        f.text("SAVE IT!", 240, 252, 3, (255, 255, 255, 255))
    return f


def dribble_frame(base, t, accent):
    """A player runs the ball through a row of cones; t runs 0..1 and the clip loops."""
    f = base.copy()
    for k in range(5):
        cx = 70 + k * 85
        f.disc(cx, 206, 9, (255, 140, 20, 255))
        f.rect(cx - 12, 212, cx + 13, 216, (255, 140, 20, 255))
    px = 40 + t * 400
    py = 190 + math.sin(t * 10 * math.pi) * 26
    f.disc(px, py + 8, 20, (0, 0, 0, 60))
    f.disc(px, py, 18, accent + (255,))
    bx = px + 26
    by = py + 12 + math.sin(t * 20 * math.pi) * 3
    f.ball(bx, by, 10)
    if int(t * 8) % 2 == 0:
        f.text("GO GO GO!", 240, 252, 3, (255, 255, 255, 255))
    return f


VIDEOS = {1043: keeper_frame, 1045: dribble_frame}


def video_base(title, top, bottom, accent):
    base = Canvas(VIDEO_W, VIDEO_H)
    base.gradient(top, bottom)
    base.stripes(30, (255, 255, 255, 16))
    base.text(title, 240, 34, 4, accent + (255,))
    return base


def write_video(encoder, path, draw, base, accent):
    frames = VIDEO_FPS * VIDEO_SECONDS
    os.makedirs(os.path.dirname(path), exist_ok=True)
    proc = subprocess.Popen([encoder, path, str(VIDEO_W), str(VIDEO_H), str(VIDEO_FPS)], stdin=subprocess.PIPE)
    for i in range(frames):
        proc.stdin.write(draw(base, i / frames, accent).rgb())
    proc.stdin.close()
    if proc.wait() != 0:
        sys.exit("make_sample_creatives: the encoder failed on " + path)


def find_encoder(args):
    if "--encoder" in args:
        return args[args.index("--encoder") + 1]
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, "..", "..", os.environ.get("BUILD_DIR", "build"), "sample-video-encoder")
    return built if os.access(built, os.X_OK) else None


def main():
    args = sys.argv[1:]
    encoder = find_encoder(args)
    if "--encoder" in args:
        del args[args.index("--encoder"):args.index("--encoder") + 2]
    root = args[0] if args else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "studio-catalog")
    if not encoder:
        print("make_sample_creatives: no sample-video-encoder (run make build first); videos are not redrawn")
    for project, title, top, bottom, accent in GAMES:
        if encoder and project in VIDEOS:
            write_video(encoder, os.path.join(root, "ads", str(project), "promo.mp4"), VIDEOS[project],
                        video_base(title, top, bottom, accent), accent)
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
