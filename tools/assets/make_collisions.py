#!/usr/bin/python3
"""Writes the static collision file of every level layer, Resources/Layers Collisions/level<L>_layer<N>.txt
(four levels of three layers), and reads each one back by the rules of the layer's reader.

A file is a label word and the number of line segments, one record per segment
"x1, y1, x2, y2, z, user id", then a label word and the number of circles, one record per circle
"x, y, r, z, user id"; the separators are single commas.

Only the play field has static geometry: its four walls, x from -500 to 500 and y from -375 to
325, in the play level's layer 1. The game finds a head out of the field by its position, not by
these lines, and they carry z-collision value 1, which no object of the game collides with (all
collide with 0 only): at 0 the blast item, whose rigid body turns its collisions into contacts,
would bounce off a wall instead of leaving the field to respawn. They show where the field ends
when a layer displays its static geometry. Every other layer has both counts 0.
"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "Layers Collisions")

WALL_Z = 1
LEFT, RIGHT, BOTTOM, TOP = -500, 500, -375, 325
# (level, layer) -> (line segments (x1, y1, x2, y2, z, user id), circles (x, y, r, z, user id))
GEOMETRY = {
    (0, 1): ([
        (LEFT, TOP, RIGHT, TOP, WALL_Z, 1),
        (RIGHT, TOP, RIGHT, BOTTOM, WALL_Z, 2),
        (RIGHT, BOTTOM, LEFT, BOTTOM, WALL_Z, 3),
        (LEFT, BOTTOM, LEFT, TOP, WALL_Z, 4),
    ], []),
}


def text(segments, circles):
    lines = ["LineSegments %d" % len(segments)]
    lines += [", ".join(str(v) for v in s) for s in segments]
    lines.append("Circles %d" % len(circles))
    lines += [", ".join(str(v) for v in c) for c in circles]
    return "\n".join(lines) + "\n"


def parse(data):
    """The reader's rules: blank-separated items; each record's values are numbers each followed
    by exactly one non-blank separator character, blanks allowed before numbers and separators."""
    pos = 0

    def skip():
        nonlocal pos
        while pos < len(data) and data[pos].isspace():
            pos += 1

    def word():
        nonlocal pos
        skip()
        start = pos
        while pos < len(data) and not data[pos].isspace():
            pos += 1
        if start == pos:
            raise ValueError("label missing at %d" % start)
        return data[start:pos]

    def number(pattern=r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?"):
        nonlocal pos
        skip()
        m = re.compile(pattern).match(data, pos)
        if not m:
            raise ValueError("number expected at %d" % pos)
        pos = m.end()
        return m.group(0)

    def separator():
        nonlocal pos
        skip()
        if pos >= len(data):
            raise ValueError("separator missing at the end")
        pos += 1

    def record(values):
        out = []
        for k in range(values):
            out.append(float(number()))
            separator()
        out.append(int(number(r"[-+]?\d+")))
        return tuple(out)

    word()
    segments = [record(5) for _ in range(int(number(r"\d+")))]
    word()
    circles = [record(4) for _ in range(int(number(r"\d+")))]
    return segments, circles


def main():
    os.makedirs(OUT, exist_ok=True)
    for level in range(4):
        for layer in range(3):
            segments, circles = GEOMETRY.get((level, layer), ([], []))
            path = os.path.join(OUT, "level%d_layer%d.txt" % (level, layer))
            with open(path, "w", newline="\n") as f:
                f.write(text(segments, circles))
            with open(path) as f:
                read = parse(f.read())
            expected = ([tuple(float(v) for v in s[:5]) + (s[5],) for s in segments],
                        [tuple(float(v) for v in c[:4]) + (c[4],) for c in circles])
            if read != expected:
                raise SystemExit("%s reads back as %r" % (path, read))
            print(path)


if __name__ == "__main__":
    main()
