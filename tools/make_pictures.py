#!/usr/bin/python3
"""Draws the splash picture (1024 x 1024) and the mode-choice logo (256 x 256)
of VYR into resources/: a dark rounded tile with a ring of level bars and the
letters "VYR". Needs only numpy; writes PNG with zlib.

Run from the repository root: /usr/bin/python3 tools/make_pictures.py"""
import math
import struct
import zlib

import numpy as np


def write_png(path, rgba):
    h, w, _ = rgba.shape
    raw = b"".join(b"\x00" + rgba[y].tobytes() for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / max(dx * dx + dy * dy, 1e-9)
    t = np.clip(t, 0.0, 1.0)
    return np.hypot(px - (ax + t * dx), py - (ay + t * dy))


def arc_distance(px, py, cx, cy, r, a0, a1):
    """Distance to a circular arc from angle a0 to a1 (radians, y down)."""
    ang = np.arctan2(py - cy, px - cx)
    inside = (ang >= a0) & (ang <= a1)
    d_circle = np.abs(np.hypot(px - cx, py - cy) - r)
    e0 = np.hypot(px - (cx + r * math.cos(a0)), py - (cy + r * math.sin(a0)))
    e1 = np.hypot(px - (cx + r * math.cos(a1)), py - (cy + r * math.sin(a1)))
    return np.where(inside, d_circle, np.minimum(e0, e1))


def coverage(distance, half_width, soft):
    return np.clip((half_width - distance) / soft + 0.5, 0.0, 1.0)


def blend(img, cov, colour):
    c = np.array(colour, dtype=np.float64)
    a = cov[..., None] * (c[3] / 255.0)
    img[..., :3] = img[..., :3] * (1 - a) + c[:3] * a
    img[..., 3:] = img[..., 3:] * (1 - a) + 255.0 * a


def draw(size):
    s = size / 1024.0
    y, x = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    img = np.zeros((size, size, 4), dtype=np.float64)

    # Rounded tile with a vertical gradient.
    m, rad = 24 * s, 180 * s
    qx = np.maximum(np.abs(x - size / 2) - (size / 2 - m - rad), 0)
    qy = np.maximum(np.abs(y - size / 2) - (size / 2 - m - rad), 0)
    tile = coverage(np.hypot(qx, qy), rad, 1.5 * s + 0.5)
    t = (y / size)[..., None]
    top, bottom = np.array([18, 30, 48]), np.array([6, 10, 18])
    colour = top * (1 - t) + bottom * t
    img[..., :3] = colour
    img[..., 3] = tile * 255.0

    # A ring of level bars around the centre, cyan to violet.
    cx, cy = size / 2, size / 2
    for i in range(48):
        a = 2 * math.pi * i / 48 - math.pi / 2
        level = 0.55 + 0.45 * abs(math.sin(i * 0.9) * math.cos(i * 0.37))
        r0, r1 = 330 * s, (330 + 90 * level) * s
        d = segment_distance(x, y, cx + r0 * math.cos(a), cy + r0 * math.sin(a),
                             cx + r1 * math.cos(a), cy + r1 * math.sin(a))
        f = i / 47
        col = (int(0 + 124 * f), int(201 - 143 * f), int(167 + 70 * f), 230)
        blend(img, coverage(d, 9 * s, 1.2 * s + 0.5) * tile, col)

    # The letters V Y R as strokes.
    w = 34 * s
    strokes = []
    # V
    strokes += [(-250, -110, -180, 110), (-180, 110, -110, -110)]
    # Y
    strokes += [(-60, -110, 0, 0), (60, -110, 0, 0), (0, 0, 0, 110)]
    # R: stem, bowl ends, leg
    strokes += [(120, -110, 120, 110), (120, -110, 185, -110), (120, 0, 185, 0), (170, 0, 250, 110)]
    d = np.full((size, size), 1e9)
    for ax, ay, bx, by in strokes:
        d = np.minimum(d, segment_distance(x, y, cx + ax * s, cy + ay * s, cx + bx * s, cy + by * s))
    d = np.minimum(d, arc_distance(x, y, cx + 185 * s, cy - 55 * s, 55 * s, -math.pi / 2, math.pi / 2))
    blend(img, coverage(d, w / 2, 1.2 * s + 0.5) * tile, (236, 241, 246, 255))

    return np.clip(np.round(img), 0, 255).astype(np.uint8)


if __name__ == "__main__":
    write_png("resources/splash.png", draw(1024))
    write_png("resources/icon.png", draw(256))
