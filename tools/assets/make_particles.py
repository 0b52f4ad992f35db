#!/usr/bin/python3
"""Draws the particle textures: soft round dots whose alpha falls off from the centre, saved in
Resources/ParticleSystems/. The effects tint Particle_Texture.png through the particle colours, so
it stays white; the win-face dots carry their player's colour (player 1 cyan, player 2 orange, the
menu face white), the face and its features in slightly different shades."""
import math
import os

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "ParticleSystems")

# file name, size in pixels, colour (r, g, b)
TEXTURES = [
    ("Particle_Texture.png", 32, (255, 255, 255)),
    # The menu's face.
    ("particle head.png", 16, (255, 255, 255)),
    ("particle head0.png", 16, (235, 235, 235)),
    ("particle head00.png", 16, (235, 235, 235)),
    ("particle head000.png", 16, (235, 235, 235)),
    # Player 1's win face: outline, left eye, right eye, mouth.
    ("particle head1.png", 16, (120, 250, 255)),
    ("particle head01.png", 16, (0, 170, 200)),
    ("particle head0000.png", 16, (0, 170, 200)),
    ("particle head0001.png", 16, (60, 210, 230)),
    # Player 2's win face, in the same order.
    ("Player22.png", 16, (255, 210, 90)),
    ("Player21.png", 16, (220, 110, 0)),
    ("Player20.png", 16, (220, 110, 0)),
    ("Player2.png", 16, (240, 160, 40)),
]


def soft_dot(size, colour):
    img = Image.new("RGBA", (size, size), colour + (0,))
    centre = (size - 1) / 2.0
    radius = size / 2.0
    pixels = img.load()
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - centre, y - centre) / radius
            # Smooth fall-off: opaque core, fading to nothing at the rim.
            a = max(0.0, 1.0 - d)
            a = a * a * (3.0 - 2.0 * a)
            pixels[x, y] = colour + (round(255 * a),)
    return img


os.makedirs(OUT, exist_ok=True)
for name, size, colour in TEXTURES:
    path = os.path.join(OUT, name)
    soft_dot(size, colour).save(path, format="PNG", optimize=True)
    print(path)
