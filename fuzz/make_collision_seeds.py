#!/usr/bin/python3
"""Writes the seed corpus of the collision fuzz target (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "collision")

DESCRIPTION = (
    "C: 3\nR: 2\nCell:32\nTiles Count:2\n\n"
    "Tile 0\nN:   2\nDurations: 0.5 0.25\nImage Nums:  4 5\nIDs:7 8\n\n"
    "Tile 1\nN:   1\nDurations: 1\nImage Nums:  9\nIDs:3\n\n"
    "Assignments:3\n(0,0,0)\n(2,1,1)\n(1,0,0)\n"
)


def layer():
    free_lists = struct.pack("<4i", 0, 0, 0, 0)
    slots = struct.pack("<8i", 25, 1, 10, 1, 10, 1, 10, 1)
    head = bytes([1, 0]) + struct.pack("<4f", 0, 0, 1, 1) + struct.pack("<2f", 0, 0)
    grid = struct.pack("<2f4if", 0, 0, 100, 100, 1, 1, 100.0)
    cell = struct.pack("<6i", 0, 0, 0, 0, 0, 0) + struct.pack("<16f", 0, 100, 100, 100, 0, 0, 0, 100,
                                                             100, 100, 100, 0, 100, 0, 0, 0)
    return free_lists + slots + head + grid + cell


seeds = {
    "description": b"t" + DESCRIPTION.encode(),
    "description_crlf": b"t" + DESCRIPTION.replace("\n", "\r\n").encode(),
    "engine_empty": b"e" + struct.pack("<i", 0),
    "engine_one_layer": b"e" + struct.pack("<i", 1) + layer(),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
