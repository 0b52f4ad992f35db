#!/usr/bin/python3
"""Writes the seed corpus of the path-file fuzz target (run from anywhere). A seed's first byte
picks the reader: 0 a polyline point file, 1 a Bezier curve file. The game's own path files in
Resources/Paths are seeds as they stand."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PATHS = os.path.join(os.path.dirname(HERE), "Resources", "Paths")
OUT = os.path.join(HERE, "corpus", "path_files")


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


seeds = {}
for name in sorted(os.listdir(PATHS)):
    with open(os.path.join(PATHS, name), "rb") as f:
        data = f.read()
    # The game reads the score loops as polylines and the faces as curves.
    seeds[name] = (b"\x00" if name.startswith("p") and "Score" in name else b"\x01") + data

seeds.update({
    "polyline_one_point": b"\x00" + struct.pack("<I", 1) + floats(3, 4),
    "polyline_coincident": b"\x00" + struct.pack("<I", 3) + floats(1, 1, 1, 1, 1, 1),
    "polyline_short": b"\x00" + struct.pack("<I", 5) + floats(0, 0, 10, 0),
    "curve_none": b"\x01" + struct.pack("<I", 0),
    # Rounding alone misses the tolerance everywhere at this size.
    "curve_huge": b"\x01" + struct.pack("<I", 4) + floats(*([0, 0, 1e6, 3e6, -2e6, 1e6, 5e6, 5e6] * 4)) + floats(0),
    "curve_kinked": b"\x01" + struct.pack("<I", 2) + floats(0, 0, 10, 10, 0, 10, 10, 0, 10, 0, 0, -10, 10, -10, 0, 0),
})

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
