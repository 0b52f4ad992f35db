#!/usr/bin/python3
"""Writes the seed corpus of the particle-stream fuzz target (run from anywhere). The first byte
of a seed picks the kind: 0 a path, 1 a curve, 2 to 8 the emitter classes in factory order."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "particle_streams")


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def float_vector(values):
    return struct.pack("<I", len(values)) + floats(*values)


def emitter_header(running=0, name=b"", owns=0, enabled=0):
    return bytes([running]) + struct.pack("<I", len(name)) + name + bytes([owns, enabled])


path = (struct.pack("<I", 2) + floats(0, 0, 10, 0, 10, 0, 10, 30)
        + struct.pack("<I", 2) + floats(0, 0.25, 0.25, 1) + floats(40))
curve = (struct.pack("<I", 1) + floats(0, 0, 1, 0, 2, 0, 3, 0)
         + float_vector([0, 0.5, 1]) + float_vector([0, 0.5, 0.95])
         + float_vector([0, 0.25, 0.5, 1]) + float_vector([0, 0.25, 0.5, 1]) + floats(1, 3))

seeds = {
    "path": b"\x00" + path,
    "curve": b"\x01" + curve,
    "base_emitter": b"\x02" + emitter_header(),
    "scripted_emitter": b"\x02" + emitter_header(1, b"emit.lua", 0, 1),
    "point": b"\x03" + emitter_header() + floats(1, 2, 0, 360),
    "line": b"\x04" + emitter_header() + floats(0, 0, 10, 0),
    "circle": b"\x05" + emitter_header() + floats(0, 0, 44),
    "disk": b"\x06" + emitter_header() + floats(0, 0, 100),
    "rectangle": b"\x07" + emitter_header() + floats(0, 0, 100, 0, 100, 50, 0, 50),
    "filled_rectangle": b"\x08" + emitter_header() + floats(10, 20, 110, 20, 110, 70, 10, 70),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(OUT)
