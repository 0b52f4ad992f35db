#!/usr/bin/python3
"""Writes the seed corpora of the bitmap-font and image fuzz targets (run from anywhere).

An image seed's first byte picks the reader: 0 the raw surface reader, 1 to 3 a surface loaded
from a file named .png, .bmp or .jpg, 4 one loaded from a file without a decodable name (the raw
reader), 5 the .ico reader. PNG, BMP and JPEG images are drawn with Pillow (python3-pil); the
small real images and the window icon come from Resources/."""
import io
import os
import struct

from PIL import Image

from seed_corpus import write

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def fbf(name, cell=24, glyph=(10, 11, 12, 0, 0, 0.5, 1, 3)):
    units = name.encode("utf-16-le")
    out = struct.pack("<I", len(units) // 2) + units
    out += struct.pack("<iiiiiiii", 0, cell, 0, cell, 0, 0, 28, 0)
    for i in range(96):
        out += struct.pack("<Hiiiiifii", 32 + i, *glyph)
    return out


def raw(width, height, pixel_bytes=None):
    pixels = pixel_bytes if pixel_bytes is not None else bytes(range(256)) * (width * height * 4 // 256 + 1)
    return struct.pack("<IIII", 0, width, height, width * 4) + pixels[: width * height * 4]


def picture(mode, size=(6, 5)):
    img = Image.new("RGBA", size)
    for y in range(size[1]):
        for x in range(size[0]):
            img.putpixel((x, y), (x * 40 % 256, y * 50 % 256, (x + y) * 20 % 256, 0 if (x + y) % 3 == 0 else 255))
    return img if mode == "RGBA" else img.convert(mode)


def encoded(img, fmt, **options):
    out = io.BytesIO()
    img.save(out, format=fmt, **options)
    return out.getvalue()


def resource(*parts):
    with open(os.path.join(ROOT, "Resources", *parts), "rb") as f:
        return f.read()


def dib(width, height, bits, mask=True):
    """An icon entry's DIB: header, palette, colour rows bottom up, then the AND mask."""
    palette = b""
    if bits <= 8:
        palette = b"".join(struct.pack("<BBBB", i * 37 % 256, i * 91 % 256, i * 13 % 256, 0) for i in range(1 << bits))
    stride = (width * bits + 31) // 32 * 4
    colours = bytes((i * 7 + 3) % 256 for i in range(stride * height))
    if bits <= 8:  # indices within the palette
        colours = bytes(c & ((1 << bits) - 1) if bits < 8 else c for c in colours)
    mask_stride = (width + 31) // 32 * 4
    masks = bytes(0xA5 for _ in range(mask_stride * height)) if mask else b""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    return header + palette + colours + masks


def ico(entries):
    """entries: (width, height, bits, data); the directory, then the data in order."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for width, height, bits, data in entries:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


write("bitmap_font", {
    "valid": fbf("Seed"),
    "empty_name": fbf(""),
    "negative_metrics": fbf("N", cell=-5, glyph=(-1, -2147483648, 2147483647, 0, 0, float("inf"), -7, 2147483647)),
    "truncated": fbf("Seed")[:1000],
})

image = {
    "raw_2x3": b"\x00" + raw(2, 3),
    "raw_64x1": b"\x00" + raw(64, 1),
    "raw_header_only": b"\x00" + raw(4, 4, b""),
    "raw_zero_width": b"\x00" + raw(0, 4, b""),
    "raw_by_name": b"\x04" + raw(3, 2),
    "png_rgba": b"\x01" + encoded(picture("RGBA"), "PNG"),
    "png_grey": b"\x01" + encoded(picture("L"), "PNG"),
    "png_palette": b"\x01" + encoded(picture("P"), "PNG"),
    "png_rgb": b"\x01" + encoded(picture("RGB", (9, 9)), "PNG", optimize=False),
    "png_cursor": b"\x01" + resource("Cursors", "Arrow.png"),
    "png_skin": b"\x01" + resource("Skins", "Gray.png"),
    "png_particle": b"\x01" + resource("ParticleSystems", "particle head.png"),
    "bmp_rgb": b"\x02" + encoded(picture("RGB"), "BMP"),
    "bmp_palette": b"\x02" + encoded(picture("P"), "BMP"),
    "bmp_mono": b"\x02" + encoded(picture("1"), "BMP"),
    "jpg_colour": b"\x03" + encoded(picture("RGB", (17, 9)), "JPEG", quality=80),
    "jpg_grey": b"\x03" + encoded(picture("L"), "JPEG"),
    "jpg_progressive": b"\x03" + encoded(picture("RGB", (9, 17)), "JPEG", progressive=True),
    "ico_game_icon": b"\x05" + resource("GameIcon", "GameIcon.ico"),
    "ico_dibs": b"\x05" + ico([(5, 3, 1, dib(5, 3, 1)), (4, 4, 4, dib(4, 4, 4)), (3, 2, 8, dib(3, 2, 8))]),
    "ico_deep": b"\x05" + ico([(2, 2, 24, dib(2, 2, 24)), (3, 3, 32, dib(3, 3, 32, mask=False))]),
    "ico_png": b"\x05" + ico([(6, 5, 32, encoded(picture("RGBA"), "PNG"))]),
}
write("image", image)
