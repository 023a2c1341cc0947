#!/usr/bin/env python3
"""Draws the core library's window pictures and a test icon as PNG files.

The pictures are simple geometric drawings made here, so they can be rebuilt
and changed without an image editor:
  core/resources/icon-large.png   window-class icon, 32 x 32 (alpha)
  core/resources/icon-small.png   window-class small icon, 16 x 16 (alpha)
  core/resources/item.png         tree item picture, 16 x 16
  core/resources/item-mask.png    its mask (white = transparent)
  core/resources/test-mask.png    mask of the pictures of test operators
  core/resources/operator-mask.png mask of the pictures of other operators
  tests/fixtures/ui/alpha-icon.png 16 x 16 icon with opaque, half and clear parts
Run from the repository root: python3 scripts/make_core_images.py
"""
import struct
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def grid(size, paint):
    return [[paint(x, y) for x in range(size)] for y in range(size)]


def disc(cx, cy, r):
    return lambda x, y: (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def class_icon(size):
    """A table of values: a light sheet with rows and an orange data dot."""
    s = size / 32.0
    dot = disc(24 * s, 24 * s, 6.5 * s)

    def paint(x, y):
        if dot(x, y):
            return (236, 140, 30, 255)
        if 3 * s <= x < 26 * s and 2 * s <= y < 28 * s:
            edge = x < 4 * s or x >= 25 * s or y < 3 * s or y >= 27 * s
            if edge:
                return (70, 80, 95, 255)
            if y < 8 * s:
                return (60, 110, 180, 255)
            if int((y - 8 * s) / (4 * s)) % 2 == 0 and 6 * s <= x < 22 * s and (y - 8 * s) % (4 * s) < 2 * s:
                return (120, 130, 145, 255)
            return (250, 250, 250, 255)
        return (0, 0, 0, 0)

    return grid(size, paint)


def item_picture():
    """A small channel socket: a green ring with a dark centre."""
    outer, inner = disc(8, 8, 7), disc(8, 8, 3.5)

    def paint(x, y):
        if inner(x, y):
            return (30, 60, 40, 255)
        if outer(x, y):
            return (60, 170, 90, 255)
        return (255, 0, 255, 255)

    return grid(16, paint)


def mask_of(shape):
    return grid(16, lambda x, y: (0, 0, 0, 255) if shape(x, y) else (255, 255, 255, 255))


def rounded_square(x, y):
    return 1 <= x < 15 and 1 <= y < 15 and not ((x in (1, 14)) and (y in (1, 14)))


def alpha_icon():
    def paint(x, y):
        if x < 2 and y < 2:
            return (0, 0, 0, 0)
        if x < 8:
            return (255, 0, 0, 255)
        return (0, 0, 255, 128)

    return grid(16, paint)


if __name__ == "__main__":
    write_png("core/resources/icon-large.png", 32, 32, class_icon(32))
    write_png("core/resources/icon-small.png", 16, 16, class_icon(16))
    write_png("core/resources/item.png", 16, 16, item_picture())
    write_png("core/resources/item-mask.png", 16, 16, mask_of(disc(8, 8, 7)))
    write_png("core/resources/test-mask.png", 16, 16, mask_of(disc(8, 8, 7.5)))
    write_png("core/resources/operator-mask.png", 16, 16, mask_of(rounded_square))
    write_png("tests/fixtures/ui/alpha-icon.png", 16, 16, alpha_icon())
