#!/usr/bin/python3
"""Writes bitmap fonts: <out>/<name>.png (glyph sheet) and <out>/<name>.fbf (metrics).

Without arguments it writes every font the game uses into Resources/Fonts/<name>/ (the table
FONTS below); with --name and --out it writes one font from the options given.

The sheet is square and holds the characters 32 to 127 in cells of --cell pixels, ten to a
row, the first row at the top; each glyph's alpha is its coverage, in --colour (white unless
told), optionally over a soft halo of --glow pixels in --glow-colour that stays inside its cell.
Each glyph is drawn with its pen origin --pad pixels into its cell and its ascender line --top
pixels below the cell's top. Lines are --line pixels apart (default: the face's ascent plus
descent).

The metrics file is little-endian: u32 N and N UTF-16 code units of the font name; eight
4-byte header values (reserved, top offset, reserved, cell size, reserved, glyph top offset,
line height, reserved); then 96 records of a u16 character code and eight 4-byte values
(width, advance, height, reserved, reserved, float shift x, offset x, offset y). The file is
3,300 + 2N bytes.

Laid out by the engine, a glyph quad covers its whole cell with its left edge at the pen
minus shift x, and a text's first line has its cell's bottom on the text's position; boxes
measured for a string have their top at cell bottom - (top offset + glyph top offset) + offset y,
so top offset = cell size and glyph top offset = 0 make offset y the ink's distance from the
cell's top.

Example: tools/assets/make_font.py --name DefaultFont --size 16 --cell 24 \
             --out Resources/Fonts/DefaultFont
"""
import argparse
import os
import struct

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FIRST, COUNT, PER_ROW = 32, 96, 10
DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu/"
DEJAVU = DEJAVU_DIR + "DejaVuSans.ttf"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The game's fonts. Sizes and cells put each text where its layout expects it: the menu and
# settings entries on their 54-unit boxes, the score texts and the timer on the HUD bar, the
# credits' "Back" on its box (the top value moves the ascender line down a larger cell, which
# keeps the baseline where a smaller cell would have it and leaves room for the halo).
# The tutorial's DefaultFont: its key labels stand beside key caps and ticks placed 44 units
# apart, 19 units above each line's position (the middle of a capital letter there); "Check
# Point 2" is centred below its target and "Now Let's go to collect three items! " ends inside
# the field at 22 pixels. Lines 44 apart in 44-pixel cells, the ascender 12 down, put the
# baseline 11 above the line's position.
# name, face, size, cell, pad, top, colour, glow, glow colour, line height (None: the face's)
FONTS = [
    ("DefaultFont", "DejaVuSans.ttf", 22, 44, 2, 12, (255, 255, 255), 0, None, 44),
    ("MenuFonts", "DejaVuSans-Bold.ttf", 19, 32, 4, 7, (225, 250, 255), 2, (0, 200, 255), None),
    ("ScoreFont", "DejaVuSans-Bold.ttf", 15, 24, 3, 2, (245, 245, 255), 2, (90, 120, 255), None),
    ("timerfont2", "DejaVuSansMono-Bold.ttf", 22, 36, 4, 3, (255, 225, 110), 3, (255, 110, 0), None),
    ("CreditsFont", "DejaVuSans.ttf", 16, 24, 3, 3, (235, 225, 255), 1.5, (170, 80, 255), None),
    ("Creditsfont2", "DejaVuSans-Oblique.ttf", 13, 20, 4, 0, (165, 175, 205), 1, (90, 100, 160), None),
]


def next_power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p


def halo(coverage, side, cell, glow, colour, strength):
    """The glow layer: each cell's coverage blurred on its own, so no halo reaches a neighbour."""
    margin = int(glow * 3) + 1
    out = Image.new("L", (side, side), 0)
    for y0 in range(0, side, cell):
        for x0 in range(0, side, cell):
            if x0 + cell > side or y0 + cell > side:
                continue
            tile = Image.new("L", (cell + 2 * margin, cell + 2 * margin), 0)
            tile.paste(coverage.crop((x0, y0, x0 + cell, y0 + cell)), (margin, margin))
            tile = tile.filter(ImageFilter.GaussianBlur(glow))
            out.paste(tile.crop((margin, margin, margin + cell, margin + cell)), (x0, y0))
    out = out.point(lambda v: min(255, int(round(v * strength))))
    layer = Image.new("RGBA", (side, side), tuple(colour) + (0,))
    layer.putalpha(out)
    return layer


def build(font_file, size, cell, pad, top=0, colour=(255, 255, 255), glow=0, glow_colour=None, line=None):
    font = ImageFont.truetype(font_file, size)
    ascent, descent = font.getmetrics()
    side = next_power_of_two(PER_ROW * cell)
    sheet = Image.new("RGBA", (side, side), tuple(colour) + (0,))
    coverage = Image.new("L", (side, side), 0)
    draw = ImageDraw.Draw(coverage)
    space_advance = int(round(font.getlength(" ")))
    room = int(-(-glow // 1))  # the halo's reach, rounded up
    glyphs = []
    for i in range(COUNT):
        code = FIRST + i
        ch = chr(code)
        x0, y0 = (i % PER_ROW) * cell, (i // PER_ROW) * cell
        if code == 127 or ch == " ":
            glyphs.append((code, 0, space_advance, 0, 0.0, 0, 0))
            continue
        left, ink_top, right, bottom = font.getbbox(ch, anchor="la")
        if (pad + left - room < 0 or pad + right + room > cell or top + ink_top - room < 0
                or top + bottom + room > cell):
            raise SystemExit("glyph %r does not fit a %d-pixel cell" % (ch, cell))
        draw.text((x0 + pad, y0 + top), ch, font=font, fill=255, anchor="la")
        advance = int(round(font.getlength(ch)))
        glyphs.append((code, right - left, advance, bottom - ink_top, float(pad), 0, top + ink_top))
    sheet.putalpha(coverage)
    if glow > 0:
        sheet = Image.alpha_composite(halo(coverage, side, cell, glow, glow_colour or colour, 0.9), sheet)
    header = (0, cell, 0, cell, 0, 0, ascent + descent if line is None else line, 0)
    return sheet, header, glyphs


def write_fbf(path, name, header, glyphs):
    units = name.encode("utf-16-le")
    data = struct.pack("<I", len(units) // 2) + units
    data += struct.pack("<iiiiiiii", *header)
    for code, width, advance, height, shift_x, offset_x, offset_y in glyphs:
        data += struct.pack("<Hiiiiifii", code, width, advance, height, 0, 0, shift_x, offset_x, offset_y)
    assert len(data) == 3300 + len(units)
    with open(path, "wb") as f:
        f.write(data)


def write(out, name, font_file, size, cell, pad, top=0, colour=(255, 255, 255), glow=0, glow_colour=None,
          line=None):
    sheet, header, glyphs = build(font_file, size, cell, pad, top, colour, glow, glow_colour, line)
    os.makedirs(out, exist_ok=True)
    sheet.save(os.path.join(out, name + ".png"), optimize=True)
    write_fbf(os.path.join(out, name + ".fbf"), name, header, glyphs)
    print(os.path.join(out, name))


def colour_arg(text):
    parts = [int(p) for p in text.split(",")]
    if len(parts) != 3 or not all(0 <= p <= 255 for p in parts):
        raise argparse.ArgumentTypeError("a colour is r,g,b with values 0 to 255")
    return tuple(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--name", help="font name, also the files' base name (default: all game fonts)")
    parser.add_argument("--out", help="folder to write into")
    parser.add_argument("--font", default=DEJAVU, help="TrueType file (default DejaVu Sans)")
    parser.add_argument("--size", type=int, default=16, help="pixel size")
    parser.add_argument("--cell", type=int, default=24, help="cell edge in pixels")
    parser.add_argument("--pad", type=int, default=2, help="pen origin's distance from the cell's left edge")
    parser.add_argument("--top", type=int, default=0, help="ascender line's distance below the cell's top")
    parser.add_argument("--colour", type=colour_arg, default=(255, 255, 255), help="glyph colour r,g,b")
    parser.add_argument("--glow", type=float, default=0, help="halo radius in pixels (0: none)")
    parser.add_argument("--glow-colour", type=colour_arg, help="halo colour r,g,b (default: the glyph colour)")
    parser.add_argument("--line", type=int, help="line height in pixels (default: the face's ascent plus descent)")
    args = parser.parse_args()

    if args.name is None:
        if args.out:
            parser.error("--out needs --name")
        for name, face, size, cell, pad, top, colour, glow, glow_colour, line in FONTS:
            write(os.path.join(ROOT, "Resources", "Fonts", name), name, DEJAVU_DIR + face, size, cell, pad, top,
                  colour, glow, glow_colour, line)
        return
    if not args.out:
        parser.error("--name needs --out")
    write(args.out, args.name, args.font, args.size, args.cell, args.pad, args.top, args.colour, args.glow,
          args.glow_colour, args.line)


if __name__ == "__main__":
    main()
