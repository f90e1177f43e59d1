#!/usr/bin/env python3
"""Contrast of the focus indicators, measured in screenshots.

    focus-contrast.py DIR

DIR holds what focus_screenshots writes: for each palette and scene,
PALETTE-SCENE-with.png and -without.png (the window with the indicator and
without it) and PALETTE-SCENE.region (where the scene lies). For each scene
the indicator is the set of pixels in and just round the region that differ
between the two pictures, and its ink, of the colours that make up a tenth or
more of it, the one that differs most from what it covers. Printed per scene: the ink, how many pixels the
indicator covers, and the ink's contrast ratio (WCAG 2) with the unchanged
pixels right next to the indicator and with what its pixels show without it;
only colours that make up a tenth or more of either count, so the soft edges
of text nearby do not. Exits 1 when a ratio is below 3:1. Standard library
only.
"""

import glob
import os
import struct
import sys
import zlib
from collections import Counter

LEAST = 3.0


def read_png(path):
    """Pixels of an 8-bit RGB or RGBA, non-interlaced PNG as rows of (r, g, b)."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: only 8-bit RGB(A) without interlacing" % path)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                nearest = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def luminance(colour):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def weakest(ink, counts):
    total = sum(counts.values())
    ratios = [contrast(ink, colour) for colour, count in counts.items() if count * 10 >= total]
    return min(ratios) if ratios else 1.0


def measure(with_path, without_path, region):
    shown, plain = read_png(with_path), read_png(without_path)
    x0, y0, width, height = region
    # Two pixels round the region: a ring at its edge has neighbours outside.
    left, top = max(0, x0 - 2), max(0, y0 - 2)
    right = min(len(shown[0]), len(plain[0]), x0 + width + 2)
    bottom = min(len(shown), len(plain), y0 + height + 2)
    inside = lambda x, y: left <= x < right and top <= y < bottom
    marked = {(x, y) for y in range(top, bottom) for x in range(left, right) if shown[y][x] != plain[y][x]}
    if not marked:
        return None, 0, 1.0, 1.0
    # The ink: of the colours that make up a tenth or more of the indicator,
    # the one that differs most from what it covers (the full colour of a
    # shape whose edges are blended into the background, not a blended edge).
    # A gradient has no such colour: its commonest stands for it.
    colours = Counter(shown[y][x] for (x, y) in marked)
    share = min(len(marked), colours.most_common(1)[0][1] * 10)
    strength = {}
    for (x, y) in marked:
        colour = shown[y][x]
        if colours[colour] * 10 >= share:
            strength[colour] = max(strength.get(colour, 0), contrast(colour, plain[y][x]))
    ink = max(sorted(strength), key=lambda colour: strength[colour])
    before = Counter(plain[y][x] for (x, y) in marked)
    around = Counter()
    for (x, y) in marked:
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if inside(nx, ny) and (nx, ny) not in marked:
                around[shown[ny][nx]] += 1
    return ink, len(marked), weakest(ink, around), weakest(ink, before)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    folder = sys.argv[1]
    regions = sorted(glob.glob(os.path.join(folder, "*.region")))
    if not regions:
        print("no screenshots in %s" % folder, file=sys.stderr)
        return 1
    print("%-30s %-8s %7s %12s %12s" % ("scene", "ink", "pixels", "vs around", "vs without"))
    too_weak = 0
    for region_path in regions:
        stem = region_path[:-len(".region")]
        with open(region_path) as file:
            region = tuple(int(n) for n in file.read().split())
        ink, pixels, around, before = measure(stem + "-with.png", stem + "-without.png", region)
        name = os.path.basename(stem)
        ink_name = "#%02x%02x%02x" % ink if ink else "-"
        flag = "" if min(around, before) >= LEAST else "   below %.0f:1" % LEAST
        too_weak += bool(flag)
        print("%-30s %-8s %7d %11.2f:1 %11.2f:1%s" % (name, ink_name, pixels, around, before, flag))
    return 1 if too_weak else 0


if __name__ == "__main__":
    sys.exit(main())
