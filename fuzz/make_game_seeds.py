#!/usr/bin/python3
"""Writes the seed corpora of the game-file and script-value fuzz targets (run from anywhere).

game_files, first byte: 0 replay data, 1 a layer's static collision file, 2 the same read by the
reader with an offset (records without user ids). The game's own collision files in
Resources/Layers Collisions are seeds as they stand.

script_values, first byte: even a script value record as a network message carries it (bits
1-2, 3-4 and 5-6 pick the receiver's point, vector and colour constructor: 0 one that works,
1 none, 2 one that fails, 3 one that gives no table); odd script calls of the GUI's methods:
per call an object byte, a method byte, an argument count (0 to 3) and the arguments, each a
tag (0 nil, 1 boolean, 2 and 3 number, 4 string, 5 to 7 table) and its data."""
import os
import struct

from seed_corpus import write

HERE = os.path.dirname(os.path.abspath(__file__))
COLLISIONS = os.path.join(os.path.dirname(HERE), "Resources", "Layers Collisions")


def u32(v):
    return struct.pack("<I", v)


def device(keys):
    """keys: (index, pressed, triggered, latch, down, up) each; None for no data."""
    if keys is None:
        return b"\x00"
    return (b"\x01" + u32(len(keys)) + bytes(k[0] for k in keys) + u32(len(keys))
            + b"".join(bytes(k[1:]) for k in keys))


def frame(keyboard=None, mouse=None, x=0, y=0, dt=0.016):
    return device(keyboard) + device(mouse) + struct.pack("<iif", x, y, dt)


def replay(frames):
    return b"\x00" + u32(len(frames)) + b"".join(frames)


RIGHT_DOWN = [(79, 1, 1, 0, 1, 0)]
RIGHT_HELD = [(79, 1, 0, 1, 0, 0)]
RIGHT_UP = [(79, 0, 0, 1, 0, 1)]
LEFT_BUTTON = [(0, 1, 1, 0, 1, 0)]

game_files = {
    "replay_empty": replay([]),
    "replay_keys": replay([frame(RIGHT_DOWN), frame(RIGHT_HELD), frame(RIGHT_UP), frame()]),
    "replay_mouse": replay([frame(mouse=LEFT_BUTTON, x=10, y=12), frame(mouse=[], x=11, y=12, dt=0.5)]),
    "replay_escape": replay([frame([(41, 1, 1, 0, 1, 0)]), frame()]),
    "replay_cut": replay([frame(RIGHT_DOWN), frame(RIGHT_HELD)])[:-7],
    # Mouse positions from either end of the 32-bit range, with and without button data.
    "replay_mouse_far": replay([frame(mouse=LEFT_BUTTON, x=-2**31, y=-2**31), frame(x=2**31 - 1, y=-2**31),
                                frame(mouse=[], x=-2**31, y=2**31 - 1), frame(x=2**31 - 1, y=2**31 - 1)]),
    "collision_lines_circles": b"\x01" + b"Lines 2\n-100,-60,100,-60,1,11\n100 , -60 ,100,60,1,12\nCircles 1\n0,80,15,1,13\n",
    "collision_offset": b"\x02" + b"Lines 1\n0,0,10,10,2.9\nCircles 1\n5,5,3,300\n",
}
for name in sorted(os.listdir(COLLISIONS)):
    if name in ("level0_layer0.txt", "level0_layer1.txt"):  # the others are all like the first
        with open(os.path.join(COLLISIONS, name), "rb") as f:
            game_files[name] = b"\x01" + f.read()
write("game_files", game_files)


def s(text):
    data = text.encode()
    return u32(len(data)) + data


def record(values):
    """A script value record: a count, then each value's tag and data."""
    out = u32(len(values))
    for tag, data in values:
        out += s(tag) + data
    return out


def number(v):
    return struct.pack("<d", v)


def call(obj, method, *args):
    return bytes([obj, method, len(args)]) + b"".join(args)


def arg_number(v):
    return b"\x03\x03" + struct.pack("<d", v)


def arg_string(text):
    return b"\x04" + bytes([len(text)]) + text.encode()


def arg_table(shape, *fields):
    """shape 0 Point2D, 1 Vector2D, 2 Color, 3 Size; each field a double."""
    return b"\x05" + bytes([shape]) + b"".join(b"\x00\x03" + struct.pack("<d", f) for f in fields)


script_values = {
    "network_all_kinds": b"\x00" + record([("tbool", b"\x01"), ("tnum", number(2.5)), ("string", s("x")),
                                           ("ttable", s("Point2D") + number(3) + number(4)),
                                           ("ttable", s("Color") + number(1) + number(0.5) + number(0) + number(1)),
                                           ("ttable", s("Vector2D") + number(-1) + number(1e30)),
                                           ("nil", b""), ("tfun", b""), ("ttable", s("Matrix"))]),
    "network_numbers": b"\x00" + record([("tnum", number(float("nan"))), ("tnum", number(-1e300)),
                                         ("tnum", number(2147483648.0))]),
    "network_empty": b"\x00" + record([]),
    "network_no_constructors": bytes([1 << 1 | 1 << 3 | 1 << 5])
    + record([("ttable", s("Point2D") + number(3) + number(4)), ("ttable", s("Vector2D") + number(-1) + number(1)),
              ("ttable", s("Color") + number(1) + number(0.5) + number(0) + number(1)), ("string", s("after"))]),
    "network_failing_constructors": bytes([2 << 1 | 3 << 3 | 2 << 5])
    + record([("ttable", s("Color") + number(0) + number(0) + number(1) + number(1)),
              ("ttable", s("Vector2D") + number(5) + number(6)), ("tnum", number(1))]),
    "gui_positions": b"\x01" + call(1, 0, arg_table(0, 5, 6)) + call(3, 0, arg_number(7), arg_number(8)),
    "gui_sizes_colours": b"\x01" + call(2, 10, arg_table(3, 40, 20)) + call(4, 20, arg_table(2, 1, 0, 0, 0.5))
                         + call(5, 30, arg_string("Hello")) + call(0, 1, b"\x01\x01"),
    "gui_every_method": b"\x01" + b"".join(call(o, m, arg_number(m - 3)) for o in range(5) for m in range(0, 64, 7)),
}
write("script_values", script_values)
