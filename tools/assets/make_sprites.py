#!/usr/bin/python3
"""Draws the game's sprite sheets into Resources/Animations/.

Every sprite draws one cell of its sheet as a quad of the cell's size in world units, so each
cell here has the size of the collision box its sprite is given: what is seen is what collides,
and nothing is stretched. A sheet of C columns and R rows is C x R cells; frame i sits in column
i mod C of row i div C, rows counted from the bottom of the image (the engine's textures keep
the bottom row first), so a one-row sheet reads left to right and frame 0 of a taller sheet is
its bottom-left cell. Cells that no frame uses stay transparent.

The look is a neon grid arcade: dark grounds, thin glowing lines, player 1 cyan, player 2 orange,
portals violet, walls red.
"""
import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from neon import (CYAN, CYAN_DEEP, CYAN_LIGHT, GREEN, INK, MAGENTA, ORANGE, ORANGE_DEEP, ORANGE_LIGHT, RED,  # noqa: E402
                  SANS_BOLD, SANS_CONDENSED_BOLD, VIOLET, WHITE, YELLOW, Canvas, mix, star)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "Animations")

# The play field in the 1024 x 768 view, in image pixels of a full-screen cell: world x -500..500,
# y -375..325, on a grid of 25.
FIELD = (12, 59, 1012, 759)
GRID = 25


# --- play field ---------------------------------------------------------------------------

def head(colour, light):
    c = Canvas(24, 24)
    m, p = c.mask()
    p.rounded((1.5, 1.5, 22.5, 22.5), 5)
    c.lay(m, colour, glow=1.2, glow_alpha=0.9)
    m, p = c.mask()
    p.rounded((6, 6, 18, 18), 3)
    c.lay(m, light, glow=1.5)
    m, p = c.mask()
    p.rounded((9.5, 9.5, 14.5, 14.5), 1.5)
    c.lay(m, WHITE)
    return [c.img]


def trail(colour, deep):
    frames = []
    for strength in (1.0, 0.45):  # the piece; a dimmed one the game never shows
        c = Canvas(24, 24)
        m, p = c.mask()
        p.rounded((1, 1, 23, 23), 3)
        c.lay(m, deep, alpha=0.85 * strength, glow=1.0, glow_alpha=0.6 * strength, glow_colour=colour)
        m, p = c.mask()
        p.rounded((1, 1, 23, 23), 3, width=1.5)
        c.lay(m, colour, alpha=strength)
        m, p = c.mask()
        p.rounded((8, 8, 16, 16), 2)
        c.lay(m, mix(colour, WHITE, 0.5), alpha=0.5 * strength)
        frames.append(c.img)
    return frames


def portal_core(turn):
    c = Canvas(24, 24)
    for r, colour, alpha in ((11, VIOLET, 0.95), (8, MAGENTA, 0.9), (5, (230, 190, 255), 1.0), (2.5, WHITE, 1.0)):
        m, p = c.mask()
        p.circle(12, 12, r)
        c.lay(m, colour, alpha=alpha)
    m, p = c.mask()
    for k in range(3):
        a = turn + 120 * k
        p.arc(12, 12, 8.5, a, a + 60, 1.2)
    c.lay(m, WHITE, alpha=0.8)
    return [c.img]


def portal_ring():
    c = Canvas(54, 54)
    m, p = c.mask()
    p.circle(27, 27, 22, width=2.5)
    c.lay(m, VIOLET, glow=2.0)
    m, p = c.mask()
    for k in range(4):  # spiral arms, so the turning shows
        a = 90 * k
        p.arc(27, 27, 18, a, a + 55, 2.0)
        p.arc(27, 27, 24.5, a + 30, a + 80, 1.5)
    c.lay(m, MAGENTA, glow=1.5)
    m, p = c.mask()
    for k in range(4):
        a = math.radians(90 * k + 55)
        p.circle(27 + 18 * math.cos(a), 27 + 18 * math.sin(a), 1.8)
    c.lay(m, WHITE)
    return [c.img]


def item_destroyer():
    # "Destroy all the trails": a red badge with a cross through it.
    c = Canvas(36, 38)
    m, p = c.mask()
    p.circle(18, 19, 15.5)
    c.lay(m, (60, 8, 30), alpha=0.85)
    m, p = c.mask()
    p.circle(18, 19, 14.5, width=2.5)
    c.lay(m, RED, glow=1.5)
    m, p = c.mask()
    for (x0, y0, x1, y1) in ((11, 12, 25, 26), (25, 12, 11, 26)):
        p.line([(x0, y0), (x1, y1)], 3.5)
    c.lay(m, WHITE, glow=1.2, glow_colour=MAGENTA)
    return [c.img]


def item_shield():
    # Invincibility: a green shield.
    c = Canvas(30, 44)
    outline = [(3, 6), (15, 2), (27, 6), (27, 22), (24, 31), (15, 41), (6, 31), (3, 22)]
    m, p = c.mask()
    p.polygon(outline)
    c.lay(m, (10, 60, 35), alpha=0.9, glow=1.5, glow_alpha=0.8, glow_colour=GREEN)
    m, p = c.mask()
    p.line(outline + [outline[0]], 2.2)
    c.lay(m, GREEN)
    m, p = c.mask()
    p.polygon(star(15, 20, 8, 3.4, 5))
    c.lay(m, (220, 255, 230), glow=1.0, glow_colour=GREEN)
    return [c.img]


def blast_icon():
    c = Canvas(24, 24)
    m, p = c.mask()
    p.polygon(star(12, 12, 11, 5, 8))
    c.lay(m, ORANGE, glow=1.0)
    m, p = c.mask()
    p.polygon(star(12, 12, 7.5, 3.5, 8, 22.5))
    c.lay(m, YELLOW)
    m, p = c.mask()
    p.circle(12, 12, 3)
    c.lay(m, WHITE)
    return [c.img]


def blast_radius():
    # The blast item on the field; its collision circle has radius 21.
    c = Canvas(44, 44)
    for r, colour, alpha in ((21, ORANGE_DEEP, 0.35), (16, ORANGE, 0.35), (11, YELLOW, 0.4)):
        m, p = c.mask()
        p.circle(22, 22, r)
        c.lay(m, colour, alpha=alpha)
    m, p = c.mask()
    p.circle(22, 22, 20, width=2)
    c.lay(m, YELLOW, glow=1.2, glow_colour=ORANGE)
    m, p = c.mask()
    p.polygon(star(22, 22, 13, 5.5, 8))
    c.lay(m, YELLOW, glow=1.2, glow_colour=ORANGE)
    m, p = c.mask()
    p.circle(22, 22, 4)
    c.lay(m, WHITE)
    return [c.img]


def keycap(size, symbol):
    """A key cap: the number keys of the HUD legend and the tutorial's direction keys."""
    c = Canvas(size, size)
    inset = 3
    m, p = c.mask()
    p.rounded((inset, inset, size - inset, size - inset), 6)
    c.lay(m, (18, 22, 44), alpha=0.92)
    m, p = c.mask()
    p.rounded((inset, inset, size - inset, size - inset), 6, width=2)
    c.lay(m, (170, 195, 235), glow=1.0, glow_alpha=0.5)
    m, p = c.mask()
    symbol(p, size / 2.0)
    c.lay(m, WHITE, glow=1.0, glow_alpha=0.6, glow_colour=CYAN)
    return [c.img]


def digit(d):
    return lambda p, mid: p.text((mid, mid + 0.5), d, SANS_BOLD, 19)


def arrow_symbol(angle):
    def draw(p, mid):
        a = math.radians(angle)
        ux, uy = math.cos(a), -math.sin(a)
        vx, vy = -uy, ux
        tip = (mid + 9 * ux, mid + 9 * uy)
        back = (mid - 3 * ux, mid - 3 * uy)
        p.polygon([tip, (back[0] + 7 * vx, back[1] + 7 * vy), (back[0] - 7 * vx, back[1] - 7 * vy)])
        p.line([(mid - 9 * ux, mid - 9 * uy), back], 4, round_ends=False)
    return draw


def tick():
    c = Canvas(38, 38)
    m, p = c.mask()
    p.circle(19, 19, 15)
    c.lay(m, (8, 50, 30), alpha=0.85)
    m, p = c.mask()
    p.circle(19, 19, 15, width=2)
    c.lay(m, GREEN, glow=1.5)
    m, p = c.mask()
    p.line([(11.5, 19.5), (17, 25), (27, 13)], 3.5)
    c.lay(m, WHITE, glow=1.2, glow_colour=GREEN)
    return [c.img]


def aim():
    # A checkpoint of the tutorial: a crosshair.
    c = Canvas(54, 54)
    m, p = c.mask()
    p.circle(27, 27, 20, width=2.5)
    p.circle(27, 27, 9, width=2)
    for (x0, y0, x1, y1) in ((27, 3, 27, 13), (27, 41, 27, 51), (3, 27, 13, 27), (41, 27, 51, 27)):
        p.line([(x0, y0), (x1, y1)], 2.5)
    c.lay(m, YELLOW, glow=2.0)
    m, p = c.mask()
    p.circle(27, 27, 2.5)
    c.lay(m, WHITE)
    return [c.img]


def grid_frame(w, h, ground, minor, major, field=None, glow=None):
    """A full-screen grid: the ground, the field's cells in thin lines, every fifth a brighter one."""
    c = Canvas(w, h, ss=1, fill=tuple(ground) + (255,))
    x0, y0, x1, y1 = field or (0, 0, w, h)
    if glow:
        m, p = c.mask()
        p.ellipse((x0 + (x1 - x0) * 0.1, y0 + (y1 - y0) * 0.05, x1 - (x1 - x0) * 0.1, y1 - (y1 - y0) * 0.05))
        c.lay(m, glow, alpha=0.18, glow=0)
        c.img = c.img.filter(ImageFilter.GaussianBlur(60))
    lines = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(lines)
    for k, x in enumerate(range(x0, x1 + 1, GRID)):
        d.line([(x, y0), (x, y1)], fill=tuple(major if k % 5 == 0 else minor) + (255,))
    for k, y in enumerate(range(y1, y0 - 1, -GRID)):
        d.line([(x0, y), (x1, y)], fill=tuple(major if k % 5 == 0 else minor) + (255,))
    c.img = Image.alpha_composite(c.img, lines)
    return c


# The three maps of the play level: ground, minor lines, major lines, light in the middle.
MAPS = [
    ((5, 8, 24), (16, 38, 88), (34, 84, 170), (40, 90, 255)),
    ((14, 5, 26), (52, 20, 86), (120, 45, 185), (150, 50, 255)),
    ((3, 16, 18), (12, 58, 60), (26, 125, 118), (30, 200, 170)),
]


def play_maps():
    frames = []
    for ground, minor, major, light in MAPS:
        c = grid_frame(1024, 768, ground, minor, major, FIELD, light)
        # Outside the field (the HUD bar and the wall margins) the ground is darker.
        shade = Image.new("RGBA", (1024, 768), (0, 0, 0, 140))
        ImageDraw.Draw(shade).rectangle([FIELD[0], FIELD[1], FIELD[2] - 1, FIELD[3] - 1], fill=(0, 0, 0, 0))
        c.img = Image.alpha_composite(c.img, shade)
        frames.append(c.img)
    return frames


def settings_maps():
    # The settings level's hidden second map sheet: six grids of 800 x 600.
    themes = MAPS + [
        ((20, 10, 4), (80, 40, 12), (180, 90, 20), (255, 120, 20)),
        ((20, 4, 10), (80, 16, 40), (180, 40, 90), (255, 40, 110)),
        ((10, 12, 14), (40, 46, 54), (100, 110, 125), (150, 160, 190)),
    ]
    return [grid_frame(800, 600, g, mi, ma, (0, 0, 800, 600), li).img for g, mi, ma, li in themes]


def underlay():
    # Behind everything: a dark ground with a soft light in the middle.
    c = Canvas(1024, 768, ss=1, fill=INK + (255,))
    m, p = c.mask()
    p.ellipse((112, 84, 912, 684))
    c.lay(m, (30, 34, 80), alpha=0.8)
    c.img = c.img.filter(ImageFilter.GaussianBlur(120))
    lines = Image.new("RGBA", (1024, 768), (0, 0, 0, 0))
    d = ImageDraw.Draw(lines)
    for x in range(12, 1024, 50):
        d.line([(x, 0), (x, 767)], fill=(40, 50, 110, 60))
    for y in range(9, 768, 50):
        d.line([(0, y), (1023, y)], fill=(40, 50, 110, 60))
    c.img = Image.alpha_composite(c.img, lines)
    return [c.img]


def spikes():
    """The deadly wall: spikes in the margins around the field, a red line on its edge.

    The sprite stands at (0, -25) and is 1024 x 718, so the field's edges lie 12 pixels in from
    its sides and 9 from its top and bottom."""
    w, h = 1024, 718
    left, top, right, bottom = 12, 9, 1012, 709
    c = Canvas(w, h, ss=4)
    m, p = c.mask()
    p.rect((0, 0, w, top))
    p.rect((0, bottom, w, h))
    p.rect((0, 0, left, h))
    p.rect((right, 0, w, h))
    c.lay(m, (34, 6, 18), alpha=0.95)
    m, p = c.mask()
    step = 12.5
    n = int((right - left) / step)
    for k in range(n):  # along the top and bottom
        x = left + k * step
        p.polygon([(x, 0), (x + step, 0), (x + step / 2, top - 1)])
        p.polygon([(x, h), (x + step, h), (x + step / 2, bottom + 1)])
    n = int((bottom - top) / step)
    for k in range(n):  # along the sides
        y = top + k * step
        p.polygon([(0, y), (0, y + step), (left - 1, y + step / 2)])
        p.polygon([(w, y), (w, y + step), (right + 1, y + step / 2)])
    c.lay(m, (200, 40, 80), glow=0)
    m, p = c.mask()
    p.rect((left - 2, top - 2, right + 2, top))
    p.rect((left - 2, bottom, right + 2, bottom + 2))
    p.rect((left - 2, top - 2, left, bottom + 2))
    p.rect((right, top - 2, right + 2, bottom + 2))
    c.lay(m, RED, glow=3.0, glow_alpha=0.9)
    return [c.img]


def special_area():
    # One half of the field for the special mode: a faint veil with corner marks.
    w, h = 480, 700
    c = Canvas(w, h, ss=2)
    m, p = c.mask()
    p.rect((0, 0, w, h))
    c.lay(m, (200, 170, 255), alpha=0.035)
    m, p = c.mask()
    for x in range(0, w, 16):  # dashed edge
        p.rect((x, 1, min(w, x + 8), 2))
        p.rect((x, h - 2, min(w, x + 8), h - 1))
    for y in range(0, h, 16):
        p.rect((1, y, 2, min(h, y + 8)))
        p.rect((w - 2, y, w - 1, min(h, y + 8)))
    c.lay(m, (200, 170, 255), alpha=0.25)
    m, p = c.mask()
    arm = 28
    for cx, cy, sx, sy in ((2, 2, 1, 1), (w - 2, 2, -1, 1), (2, h - 2, 1, -1), (w - 2, h - 2, -1, -1)):
        p.line([(cx, cy + sy * arm), (cx, cy), (cx + sx * arm, cy)], 3, round_ends=False)
    c.lay(m, VIOLET, alpha=0.7, glow=2.0, glow_alpha=0.6)
    return [c.img]


def panel(w, h, header=0):
    """The pause, round-over and quit panels: a dark glass plate with a glowing edge."""
    c = Canvas(w, h, ss=2)
    m, p = c.mask()
    p.rounded((3, 3, w - 3, h - 3), 10)
    c.lay(m, (6, 8, 22), alpha=0.86)
    if header:
        m, p = c.mask()
        p.rounded((8, 8, w - 8, header), 6)
        c.lay(m, (30, 60, 110), alpha=0.5)
    m, p = c.mask()
    p.rounded((3, 3, w - 3, h - 3), 10, width=2)
    c.lay(m, (120, 220, 255), glow=2.0, glow_alpha=0.8, glow_colour=CYAN)
    return [c.img]


def hud_bar():
    """The HUD's bar along the top of the window: player 1's half tinted cyan, player 2's orange."""
    w, h = 1024, 50
    c = Canvas(w, h, ss=1)
    c.gradient((8, 10, 26, 235), (14, 18, 42, 225))
    tint = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(tint)
    for x in range(w):
        t = x / (w - 1)
        if t < 0.42:
            d.line([(x, 0), (x, h - 1)], fill=CYAN + (int(26 * (1 - t / 0.42)),))
        elif t > 0.58:
            d.line([(x, 0), (x, h - 1)], fill=ORANGE + (int(26 * (t - 0.58) / 0.42),))
    c.img = Image.alpha_composite(c.img, tint)
    edge = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(edge)
    for x in range(w):
        t = x / (w - 1)
        colour = mix(CYAN, WHITE, t * 2) if t < 0.5 else mix(WHITE, ORANGE, (t - 0.5) * 2)
        d.line([(x, h - 3), (x, h - 1)], fill=colour + (255,))
        d.point((x, h - 4), fill=colour + (90,))
        d.point((x, h - 5), fill=colour + (35,))
    c.img = Image.alpha_composite(c.img, edge)
    return [c.img]


# --- menu, settings, credits ----------------------------------------------------------------

def menu_background():
    """The menu's picture (800 x 600): a night sky over a glowing grid floor, a cyan and an
    orange trail racing low on the sides, the middle and the instructions' place kept calm."""
    w, h = 800, 600
    horizon = 330
    c = Canvas(w, h, ss=2, fill=(0, 0, 0, 255))
    c.gradient((4, 4, 16, 255), (42, 10, 66, 255), (0, 0, w, horizon))
    c.gradient((20, 6, 36, 255), (6, 4, 14, 255), (0, horizon, w, h))
    m, p = c.mask()
    vx = w / 2
    for k in range(-14, 15):  # lines running to the vanishing point
        p.line([(vx + k * 16, horizon), (vx + k * 150, h + 40)], 1.2, round_ends=False)
    y, gap = horizon + 6, 6.0
    while y < h:  # cross lines, wider apart nearer the viewer
        p.line([(0, y), (w, y)], 1.2, round_ends=False)
        gap *= 1.28
        y += gap
    c.lay(m, (190, 60, 255), alpha=0.65, glow=1.5, glow_alpha=0.7)
    m, p = c.mask()
    p.rect((0, horizon - 1, w, horizon + 1))
    c.lay(m, (255, 120, 230), glow=6.0, glow_alpha=1.0)
    for colour, pts in (
        (CYAN, [(-10, 585), (80, 585), (80, 545), (170, 545), (170, 510), (240, 510)]),
        (ORANGE, [(810, 588), (620, 588), (620, 525), (560, 525)]),
    ):
        m, p = c.mask()
        p.line(pts, 5, round_ends=False)
        c.lay(m, colour, glow=5.0, glow_alpha=1.0)
        m, p = c.mask()
        p.line(pts, 1.6, round_ends=False)
        c.lay(m, WHITE, alpha=0.8)
        hx, hy = pts[-1]
        m, p = c.mask()
        p.rounded((hx - 7, hy - 7, hx + 7, hy + 7), 3)
        c.lay(m, WHITE, glow=4.0, glow_colour=colour)
    m, p = c.mask()
    for k in range(60):  # stars, placed by a fixed rule
        x = (k * 137 + 29) % w
        y = (k * 89 + 17) % (horizon - 120)
        p.circle(x, y, 0.6 + (k % 3) * 0.35)
    c.lay(m, WHITE, alpha=0.55)
    return [c.img]


def title(w, h, size, tagline=None):
    """The game's name: SNARE in cyan, AND in white, STALL in orange, at the given size or less
    so that it fits with room for its glow."""
    c = Canvas(w, h, ss=2)
    words = [("SNARE", CYAN, CYAN_LIGHT), ("AND", (200, 200, 230), WHITE), ("STALL", ORANGE, ORANGE_LIGHT)]

    def measure(points):
        font = ImageFont.truetype(SANS_CONDENSED_BOLD, points)
        space = font.getlength(" ") * 1.2
        return space, [font.getlength(word) for word, _, _ in words]

    space, widths = measure(size)
    while sum(widths) + space * 2 > w - 16:
        size -= 1
        space, widths = measure(size)
    x = (w - sum(widths) - space * 2) / 2
    y = h / 2 if tagline is None else h * 0.4
    for (word, colour, core), width in zip(words, widths):
        m, p = c.mask()
        p.text((x, y), word, SANS_CONDENSED_BOLD, size, anchor="lm")
        c.lay(m, core, glow=3.0, glow_alpha=1.0, glow_colour=colour)
        x += width + space
    if tagline:
        y = h * 0.84
        half = ImageFont.truetype(SANS_BOLD, 15).getlength(tagline) / 2
        m, p = c.mask()
        p.text((w / 2, y), tagline, SANS_BOLD, 15)
        c.lay(m, (200, 190, 255), glow=1.5, glow_colour=VIOLET)
        for colour, x0, x1 in ((CYAN, 10, w / 2 - half - 12), (ORANGE, w / 2 + half + 12, w - 10)):
            m, p = c.mask()
            p.line([(x0, y), (x1, y)], 3)
            c.lay(m, colour, glow=2.5)
    return [c.img]


def plate():
    # The menu's and settings' clickable boxes. They are scaled, so the edge is generous, and
    # some are drawn over their entry's text, so the glass is nearly clear.
    w, h = 132, 54
    c = Canvas(w, h)
    m, p = c.mask()
    p.rounded((3, 3, w - 3, h - 3), 12)
    c.lay(m, (40, 120, 255), alpha=0.14)
    # The edge is thinner at the sides, which the widest box stretches 4.4 times.
    m, p = c.mask()
    p.rounded((3, 3, w - 3, h - 3), 12)
    hole, q = c.mask()
    q.rounded((4.5, 6, w - 4.5, h - 6), 10)
    c.lay(ImageChops.subtract(m, hole), (60, 200, 255), glow=2.0, glow_alpha=0.8)
    return [c.img]


def arrow():
    c = Canvas(70, 42)
    shape = [(6, 15), (38, 15), (38, 5), (65, 21), (38, 37), (38, 27), (6, 27)]
    m, p = c.mask()
    p.polygon(shape)
    c.lay(m, MAGENTA, glow=2.0, glow_alpha=0.9)
    m, p = c.mask()
    p.polygon([(10, 19), (42, 19), (42, 12), (57, 21), (42, 30), (42, 23), (10, 23)])
    c.lay(m, (255, 200, 245))
    return [c.img]


def cursor():
    # The pointer's tip sits 8 units left of and 10 above the sprite's centre at the game's 0.7
    # scale: pixel (4.6, 1.7) of this 32 x 32 cell.
    c = Canvas(32, 32)
    shape = [(4.6, 1.7), (4.6, 25), (10.5, 19.5), (14.5, 28.5), (18.5, 26.5), (14.5, 17.8), (22, 17.8)]
    m, p = c.mask()
    p.polygon(shape)
    c.lay(m, CYAN, glow=1.5, glow_alpha=1.0)
    m, p = c.mask()
    p.polygon([(6.4, 6), (6.4, 20.8), (10.9, 16.6), (15.2, 25.9), (16.2, 25.4), (12, 16.2), (17.6, 16.2)])
    c.lay(m, WHITE)
    return [c.img]


def round_button(direction):
    c = Canvas(44, 44)
    m, p = c.mask()
    p.circle(22, 22, 18.5)
    c.lay(m, (10, 16, 40), alpha=0.8)
    m, p = c.mask()
    p.circle(22, 22, 18.5, width=2.5)
    c.lay(m, CYAN, glow=1.5)
    m, p = c.mask()
    s = direction
    p.polygon([(22 + 9 * s, 22), (22 - 6 * s, 12.5), (22 - 6 * s, 31.5)])
    c.lay(m, CYAN_LIGHT, glow=1.2, glow_colour=CYAN)
    return [c.img]


# file, cell width, cell height, columns, rows, frames (a list, one image per frame)
SHEETS = [
    # The play level's HUD layer.
    ("HUDAREA.png", 1024, 50, 1, 1, hud_bar),
    ("ITEM1.png", 36, 38, 1, 1, item_destroyer),
    ("ITEM2.png", 30, 44, 1, 1, item_shield),
    ("Blast.png", 24, 24, 1, 1, blast_icon),
    ("Animation0.png", 36, 36, 1, 1, lambda: keycap(36, digit("1"))),
    ("Animation3.png", 36, 36, 1, 1, lambda: keycap(36, digit("2"))),
    ("Animation2.png", 36, 36, 1, 1, lambda: keycap(36, digit("3"))),
    # The play level's field.
    ("WhiteBackLay.png", 1024, 768, 1, 1, underlay),
    ("BG.png", 1024, 768, 2, 2, play_maps),
    ("Spikes.png", 1024, 718, 1, 1, spikes),
    ("SpecialArea.png", 480, 700, 1, 1, special_area),
    ("BlastRadius.png", 44, 44, 1, 1, blast_radius),
    ("Animation14.png", 38, 38, 1, 1, tick),
    ("Animation9.png", 38, 38, 1, 1, lambda: keycap(38, arrow_symbol(90))),
    ("Animation10.png", 38, 38, 1, 1, lambda: keycap(38, arrow_symbol(270))),
    ("Animation11.png", 38, 38, 1, 1, lambda: keycap(38, arrow_symbol(180))),
    ("Animation12.png", 38, 38, 1, 1, lambda: keycap(38, arrow_symbol(0))),
    ("Animation13.png", 54, 54, 1, 1, aim),
    ("body1.png", 24, 24, 2, 1, lambda: trail(CYAN, CYAN_DEEP)),
    ("body2.png", 24, 24, 2, 1, lambda: trail(ORANGE, ORANGE_DEEP)),
    ("port1.png", 24, 24, 1, 1, lambda: portal_core(0)),
    ("port2.png", 24, 24, 1, 1, lambda: portal_core(60)),
    ("PORTALSPRITE.png", 54, 54, 1, 1, portal_ring),
    ("Player1.png", 24, 24, 1, 1, lambda: head(CYAN, CYAN_LIGHT)),
    ("Player2.png", 24, 24, 1, 1, lambda: head(ORANGE, ORANGE_LIGHT)),
    ("RESTARTAREA.png", 390, 66, 1, 1, lambda: panel(390, 66)),
    ("PAUSEAREA.png", 318, 384, 1, 1, lambda: panel(318, 384, header=42)),
    # The menu, settings and credits levels.
    ("MENUB.png", 800, 600, 1, 1, menu_background),
    ("singlePlayerBox.png", 132, 54, 1, 1, plate),
    ("ARROW.png", 70, 42, 1, 1, arrow),
    ("Animation15.png", 530, 68, 1, 1, lambda: title(530, 68, 50)),
    ("Cursor.png", 32, 32, 1, 1, cursor),
    ("BACKGROUND.png", 800, 600, 2, 3, settings_maps),
    ("LeftButton.png", 44, 44, 1, 1, lambda: round_button(-1)),
    ("RightButton.png", 44, 44, 1, 1, lambda: round_button(1)),
    ("LOGO.png", 500, 120, 1, 1, lambda: title(500, 120, 58, "A GAME OF TRAILS AND TRAPS")),
]


def assemble(cell_w, cell_h, cols, rows, frames):
    if len(frames) > cols * rows:
        raise SystemExit("%d frames do not fit %d x %d cells" % (len(frames), cols, rows))
    sheet = Image.new("RGBA", (cell_w * cols, cell_h * rows), (0, 0, 0, 0))
    for i, frame in enumerate(frames):
        if frame.size != (cell_w, cell_h):
            raise SystemExit("frame %d is %s, not %d x %d" % (i, frame.size, cell_w, cell_h))
        column, row = i % cols, i // cols
        sheet.paste(frame, (column * cell_w, (rows - 1 - row) * cell_h))
    return sheet


def main():
    os.makedirs(OUT, exist_ok=True)
    only = set(sys.argv[1:])
    for name, cell_w, cell_h, cols, rows, draw in SHEETS:
        if only and name not in only:
            continue
        sheet = assemble(cell_w, cell_h, cols, rows, draw())
        sheet.save(os.path.join(OUT, name), optimize=True)
        print(os.path.join(OUT, name))


if __name__ == "__main__":
    main()
