#!/usr/bin/python3
"""Writes the paths that particle systems follow, Resources/Paths/<class>_newPath (no extension).

The score particles (p1ScoreParticleClass, p2ScoreParticleClass) run round polyline loops on
the HUD, in window pixels from the window's centre: each player's score text is circled. A
polyline file is u32 N and N points of two f32 (x, y), little-endian.

The win faces (ParticleSystem_Face, _L_eye, _R_eye, _Mouth) trace chains of cubic Bezier
segments in world units of the play level, a smiling face in the middle of the field: the
outline a circle, the eyes small circles, the mouth a closed smile. The credits level draws the
same face. A curve file is u32 n and n segments of four control points of two f32 each.
"""
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "Paths")


def loop(x0, y0, x1, y1, clockwise):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    if clockwise:
        corners = [corners[0]] + corners[:0:-1]
    return corners + [corners[0]]


def circle(cx, cy, r):
    """Four quarter arcs, anticlockwise from the rightmost point (y up)."""
    k = 4.0 / 3.0 * math.tan(math.pi / 8) * r
    segments = []
    for q in range(4):
        a0, a1 = math.radians(90 * q), math.radians(90 * (q + 1))
        p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
        p3 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
        p1 = (p0[0] - k * math.sin(a0), p0[1] + k * math.cos(a0))
        p2 = (p3[0] + k * math.sin(a1), p3[1] - k * math.cos(a1))
        segments.append((p0, p1, p2, p3))
    return segments


FACE_X, FACE_Y, FACE_R = 0.0, -60.0, 120.0
POLYLINES = {
    # Around "Player1Score" at (-502, 346) and "Player2Score" at (285, 346), inside the HUD bar.
    "p1ScoreParticleClass_newPath": loop(-508, 339, -292, 381, clockwise=False),
    "p2ScoreParticleClass_newPath": loop(279, 339, 508, 381, clockwise=True),
}
CURVES = {
    "ParticleSystem_Face_newPath": circle(FACE_X, FACE_Y, FACE_R),
    "ParticleSystem_L_eye_newPath": circle(FACE_X - 42, FACE_Y + 40, 15),
    "ParticleSystem_R_eye_newPath": circle(FACE_X + 42, FACE_Y + 40, 15),
    "ParticleSystem_Mouth_newPath": [
        ((FACE_X - 60, FACE_Y - 35), (FACE_X - 40, FACE_Y - 90), (FACE_X + 40, FACE_Y - 90), (FACE_X + 60, FACE_Y - 35)),
        ((FACE_X + 60, FACE_Y - 35), (FACE_X + 30, FACE_Y - 55), (FACE_X - 30, FACE_Y - 55), (FACE_X - 60, FACE_Y - 35)),
    ],
}


def write_polyline(path, points):
    data = struct.pack("<I", len(points))
    for x, y in points:
        data += struct.pack("<ff", x, y)
    with open(path, "wb") as f:
        f.write(data)


def write_curve(path, segments):
    data = struct.pack("<I", len(segments))
    for segment in segments:
        for x, y in segment:
            data += struct.pack("<ff", x, y)
    with open(path, "wb") as f:
        f.write(data)


def check(name, runs):
    """Every chain is closed and joined, and has a length to divide by."""
    for a, b in zip(runs, runs[1:] + runs[:1]):
        if math.dist(a[-1], b[0]) > 1e-3:
            raise SystemExit("%s is not a closed chain" % name)
    if sum(math.dist(p, q) for run in runs for p, q in zip(run, run[1:])) <= 0:
        raise SystemExit("%s has no length" % name)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, points in POLYLINES.items():
        check(name, [points[i:i + 2] for i in range(len(points) - 1)])
        write_polyline(os.path.join(OUT, name), points)
        print(os.path.join(OUT, name))
    for name, segments in CURVES.items():
        check(name, [list(s) for s in segments])
        write_curve(os.path.join(OUT, name), segments)
        print(os.path.join(OUT, name))


if __name__ == "__main__":
    main()
