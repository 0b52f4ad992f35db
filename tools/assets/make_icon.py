#!/usr/bin/python3
"""Draws the window icon: two trail heads on a grid, saved as Resources/GameIcon/GameIcon.ico."""
import os

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "GameIcon", "GameIcon.ico")


def draw(size):
    img = Image.new("RGBA", (size, size), (12, 14, 28, 255))
    d = ImageDraw.Draw(img)
    cell = size / 8
    for i in range(9):
        p = round(i * cell)
        d.line([(p, 0), (p, size)], fill=(30, 36, 70, 255))
        d.line([(0, p), (size, p)], fill=(30, 36, 70, 255))
    # Player 1's trail (cyan) and player 2's (orange), each ending in a brighter head.
    for cells, colour, head in (
        ([(1, 6), (1, 5), (1, 4), (2, 4), (3, 4), (3, 3), (3, 2)], (0, 170, 200, 255), (120, 250, 255, 255)),
        ([(6, 1), (6, 2), (6, 3), (5, 3), (5, 4), (5, 5)], (220, 110, 0, 255), (255, 210, 90, 255)),
    ):
        for n, (cx, cy) in enumerate(cells):
            fill = head if n == len(cells) - 1 else colour
            x0, y0 = round(cx * cell) + 1, round(cy * cell) + 1
            d.rectangle([x0, y0, round((cx + 1) * cell) - 1, round((cy + 1) * cell) - 1], fill=fill)
    return img


os.makedirs(os.path.dirname(OUT), exist_ok=True)
base = draw(64)
base.save(OUT, format="ICO", sizes=[(16, 16), (32, 32), (48, 48), (64, 64)])
print(OUT)
