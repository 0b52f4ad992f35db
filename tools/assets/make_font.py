#!/usr/bin/python3
"""Writes a bitmap font: <out>/<name>.png (glyph sheet) and <out>/<name>.fbf (metrics).

The sheet is square and holds the characters 32 to 127 in cells of --cell pixels, ten to a
row, the first row at the top, white glyphs whose alpha is their coverage. Each glyph is drawn
with its pen origin --pad pixels into its cell and its ascender line at the cell's top.

The metrics file is little-endian: u32 N and N UTF-16 code units of the font name; eight
4-byte header values (reserved, top offset, reserved, cell size, reserved, glyph top offset,
line height, reserved); then 96 records of a u16 character code and eight 4-byte values
(width, advance, height, reserved, reserved, float shift x, offset x, offset y). The file is
3,300 + 2N bytes.

Laid out by the engine, a glyph quad covers its whole cell with its left edge at the pen
minus shift x; boxes measured for a string have their top at
cell bottom - (top offset + glyph top offset) + offset y, so top offset = cell size and
glyph top offset = 0 make offset y the ink's distance from the cell's top.

Example: tools/assets/make_font.py --name DefaultFont --size 16 --cell 24 \
             --out Resources/Fonts/DefaultFont
"""
import argparse
import os
import struct

from PIL import Image, ImageDraw, ImageFont

FIRST, COUNT, PER_ROW = 32, 96, 10
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def next_power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p


def build(font_file, size, cell, pad):
    font = ImageFont.truetype(font_file, size)
    ascent, descent = font.getmetrics()
    side = next_power_of_two(PER_ROW * cell)
    sheet = Image.new("RGBA", (side, side), (255, 255, 255, 0))
    coverage = Image.new("L", (side, side), 0)
    draw = ImageDraw.Draw(coverage)
    space_advance = int(round(font.getlength(" ")))
    glyphs = []
    for i in range(COUNT):
        code = FIRST + i
        ch = chr(code)
        x0, y0 = (i % PER_ROW) * cell, (i // PER_ROW) * cell
        if code == 127 or ch == " ":
            glyphs.append((code, 0, space_advance, 0, 0.0, 0, 0))
            continue
        left, top, right, bottom = font.getbbox(ch, anchor="la")
        if pad + left < 0 or pad + right > cell or top < 0 or bottom > cell:
            raise SystemExit("glyph %r does not fit a %d-pixel cell" % (ch, cell))
        draw.text((x0 + pad, y0), ch, font=font, fill=255, anchor="la")
        advance = int(round(font.getlength(ch)))
        glyphs.append((code, right - left, advance, bottom - top, float(pad), 0, top))
    sheet.putalpha(coverage)
    header = (0, cell, 0, cell, 0, 0, ascent + descent, 0)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--name", required=True, help="font name, also the files' base name")
    parser.add_argument("--out", required=True, help="folder to write into")
    parser.add_argument("--font", default=DEJAVU, help="TrueType file (default DejaVu Sans)")
    parser.add_argument("--size", type=int, default=16, help="pixel size")
    parser.add_argument("--cell", type=int, default=24, help="cell edge in pixels")
    parser.add_argument("--pad", type=int, default=2, help="pen origin's distance from the cell's left edge")
    args = parser.parse_args()

    sheet, header, glyphs = build(args.font, args.size, args.cell, args.pad)
    os.makedirs(args.out, exist_ok=True)
    sheet.save(os.path.join(args.out, args.name + ".png"), optimize=True)
    write_fbf(os.path.join(args.out, args.name + ".fbf"), args.name, header, glyphs)


if __name__ == "__main__":
    main()
