#!/usr/bin/python3
"""Writes the seed corpora of the bitmap-font and raw-surface fuzz targets (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def fbf(name, cell=24, glyph=(10, 11, 12, 0, 0, 0.5, 1, 3)):
    units = name.encode("utf-16-le")
    out = struct.pack("<I", len(units) // 2) + units
    out += struct.pack("<iiiiiiii", 0, cell, 0, cell, 0, 0, 28, 0)
    for i in range(96):
        out += struct.pack("<Hiiiiifii", 32 + i, *glyph)
    return out


def raw(width, height, pixel_bytes=None):
    pixels = pixel_bytes if pixel_bytes is not None else bytes(range(256)) * (width * height * 4 // 256 + 1)
    return struct.pack("<IIII", 0, width, height, width * 4) + pixels[: width * height * 4]


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


write("bitmap_font", {
    "valid": fbf("Seed"),
    "empty_name": fbf(""),
    "negative_metrics": fbf("N", cell=-5, glyph=(-1, -2147483648, 2147483647, 0, 0, float("inf"), -7, 2147483647)),
    "truncated": fbf("Seed")[:1000],
})
write("raw_surface", {
    "valid_2x3": raw(2, 3),
    "valid_64x1": raw(64, 1),
    "header_only": raw(4, 4, b""),
    "zero_width": raw(0, 4, b""),
})
