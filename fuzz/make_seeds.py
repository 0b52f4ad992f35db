#!/usr/bin/python3
"""Writes the seed corpus of the object-stream fuzz target (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "object_stream")


def s(text):
    b = text.encode()
    return struct.pack("<I", len(b)) + b


def ref(name, ident):
    return b"\x01" + s(name) + struct.pack("<I", ident)


def leaf(ident, number=7, name="leaf", values=(1, 2, 3)):
    return (ref("Fuzz::Leaf", ident) + struct.pack("<if", number, 1.5) + s(name)
            + struct.pack("<I", len(values)) + b"".join(struct.pack("<i", v) for v in values))


def node(ident, leaf_bytes, next_bytes, children, flag=1):
    return (ref("Fuzz::Node", ident) + bytes([flag]) + leaf_bytes + next_bytes
            + struct.pack("<I", len(children)) + b"".join(children))


seeds = {
    "null": b"\x00",
    "leaf": leaf(1),
    "node_shared": node(1, leaf(2), b"\x00", [ref("Fuzz::Leaf", 2), b"\x00"]),
    "node_cycle": node(1, b"\x00", ref("Fuzz::Node", 1), []),
    "chain": node(1, leaf(2), node(3, ref("Fuzz::Leaf", 2), node(4, b"\x00", b"\x00", []), []),
                  [leaf(5, 9, "x", ())]) + s("tail"),
    "unregistered": ref("Fuzz::Nothing", 1) + struct.pack("<i", 3),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
