#!/usr/bin/env python3
"""Draws the program's icon, a database drum, and writes it as a PNG (the
window icon on Linux) and an ICO (the program file's icon on Windows), using
nothing but the standard library.

    tools/make-icon.py [OUTPUT_FOLDER]     (default: src/ui/icon)
"""

import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4  # per pixel and axis, for smooth edges

BODY = (0x2f, 0x6d, 0xb5)
TOP = (0x6f, 0xa8, 0xe8)
BAND = (0x1d, 0x4a, 0x80)
RIM = (0x14, 0x33, 0x5a)


def colour_at(x, y):
    """The drum's colour at (x, y) in a unit square, or None outside it."""
    cx, rx, ry = 0.5, 0.36, 0.1
    top, bottom = 0.2, 0.8

    def in_ellipse(cy, grow=0.0):
        return ((x - cx) / (rx + grow)) ** 2 + ((y - cy) / (ry + grow)) ** 2 <= 1.0

    if in_ellipse(top, -0.02):
        return TOP
    if in_ellipse(top):
        return RIM
    inside_body = abs(x - cx) <= rx and top <= y <= bottom
    if inside_body or in_ellipse(bottom):
        if abs(x - cx) > rx - 0.02:
            return RIM
        if in_ellipse(bottom) and not in_ellipse(bottom, -0.02) and y > bottom:
            return RIM
        for band in (0.4, 0.6):
            if in_ellipse(band) and not in_ellipse(band, -0.025) and y > band:
                return BAND
        return BODY
    return None


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (SAMPLES * SAMPLES)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in images)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "src", "ui", "icon")
    os.makedirs(out, exist_ok=True)
    images = [(size, png(size, render(size))) for size in SIZES]
    with open(os.path.join(out, "dbtest.png"), "wb") as f:
        f.write(images[-1][1])
    with open(os.path.join(out, "dbtest.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
