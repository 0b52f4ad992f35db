"""Drawing helpers shared by the asset generators: shapes are drawn as coverage masks at a multiple
of the final size, reduced with a box filter (clean edges), then laid on the image in a colour,
optionally over a blurred copy of themselves (the neon glow). Everything here is deterministic:
the same calls give the same pixels on every run."""
import math

from PIL import Image, ImageDraw, ImageFilter, ImageFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
SANS_BOLD = DEJAVU + "DejaVuSans-Bold.ttf"
SANS_CONDENSED_BOLD = DEJAVU + "DejaVuSansCondensed-Bold.ttf"

# The game's palette: player 1 cyan, player 2 orange, portals violet, walls red.
CYAN = (0, 229, 255)
CYAN_DEEP = (0, 150, 200)
CYAN_LIGHT = (190, 250, 255)
ORANGE = (255, 140, 0)
ORANGE_DEEP = (215, 95, 0)
ORANGE_LIGHT = (255, 220, 150)
VIOLET = (170, 80, 255)
MAGENTA = (255, 60, 200)
YELLOW = (255, 230, 80)
GREEN = (70, 255, 140)
RED = (255, 50, 90)
WHITE = (255, 255, 255)
INK = (8, 10, 26)


class Canvas:
    """An RGBA image of w x h pixels with a drawing surface `ss` times larger for its masks."""

    def __init__(self, w, h, ss=4, fill=(0, 0, 0, 0)):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("RGBA", (w, h), fill)

    # Masks: drawn in final-pixel coordinates, scaled by ss inside.
    def mask(self):
        m = Image.new("L", (self.w * self.ss, self.h * self.ss), 0)
        return m, Pen(ImageDraw.Draw(m), self.ss)

    def reduce(self, m):
        return m.resize((self.w, self.h), Image.BOX)

    def lay(self, m, colour, alpha=1.0, glow=0.0, glow_alpha=0.8, glow_colour=None):
        """Lays a full-size mask (from mask()) on the image in a colour, glow first."""
        small = self.reduce(m) if m.size != (self.w, self.h) else m
        if glow > 0:
            halo = small.filter(ImageFilter.GaussianBlur(glow))
            self.paint(halo, glow_colour or colour, glow_alpha)
        self.paint(small, colour, alpha)

    def paint(self, small, colour, alpha=1.0):
        if alpha != 1.0:
            small = small.point(lambda v: int(round(v * alpha)))
        layer = Image.new("RGBA", (self.w, self.h), tuple(colour[:3]) + (0,))
        layer.putalpha(small)
        self.img = Image.alpha_composite(self.img, layer)

    def gradient(self, top, bottom, box=None):
        """Vertical gradient from colour top to colour bottom (RGBA) over box (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        layer = Image.new("RGBA", (self.w, self.h), (0, 0, 0, 0))
        d = ImageDraw.Draw(layer)
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            d.line([(x0, y), (x1 - 1, y)], fill=mix(top, bottom, t))
        self.img = Image.alpha_composite(self.img, layer)


class Pen:
    """ImageDraw in final-pixel coordinates (floats allowed) on an ss-times larger mask."""

    def __init__(self, draw, ss):
        self.d, self.ss = draw, ss

    def _p(self, pts):
        return [(x * self.ss, y * self.ss) for x, y in pts]

    def _b(self, box):
        x0, y0, x1, y1 = box
        return [x0 * self.ss, y0 * self.ss, x1 * self.ss - 1, y1 * self.ss - 1]

    def rect(self, box, fill=255):
        self.d.rectangle(self._b(box), fill=fill)

    def rounded(self, box, radius, fill=255, width=0):
        if width:
            self.d.rounded_rectangle(self._b(box), radius * self.ss, outline=fill, width=int(round(width * self.ss)))
        else:
            self.d.rounded_rectangle(self._b(box), radius * self.ss, fill=fill)

    def ellipse(self, box, fill=255, width=0):
        if width:
            self.d.ellipse(self._b(box), outline=fill, width=int(round(width * self.ss)))
        else:
            self.d.ellipse(self._b(box), fill=fill)

    def circle(self, cx, cy, r, fill=255, width=0):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill, width)

    def polygon(self, pts, fill=255):
        self.d.polygon(self._p(pts), fill=fill)

    def line(self, pts, width, fill=255, round_ends=True):
        scaled = self._p(pts)
        w = int(round(width * self.ss))
        self.d.line(scaled, fill=fill, width=w, joint="curve")
        if round_ends:
            r = w / 2
            for x, y in (scaled[0], scaled[-1]):
                self.d.ellipse([x - r, y - r, x + r, y + r], fill=fill)

    def arc(self, cx, cy, r, start, end, width, fill=255):
        s = self.ss
        self.d.arc([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s], start, end, fill=fill,
                   width=int(round(width * s)))

    def text(self, xy, string, font_file, size, fill=255, anchor="mm"):
        font = ImageFont.truetype(font_file, int(round(size * self.ss)))
        self.d.text((xy[0] * self.ss, xy[1] * self.ss), string, font=font, fill=fill, anchor=anchor)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def star(cx, cy, outer, inner, points, turn=0.0):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + 180.0 * i / points - 90)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts
