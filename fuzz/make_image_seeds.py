#!/usr/bin/python3
"""Writes the seed corpora of the bitmap-font and image fuzz targets (run from anywhere).

An image seed's first byte picks the reader: 0 the raw surface reader, 1 to 3 a surface loaded
from a file named .png, .bmp or .jpg, 4 one loaded from a file without a decodable name (the raw
reader), 5 the .ico reader. PNG, BMP and JPEG images are drawn with Pillow (python3-pil) or put
together here where no encoder writes them (short palettes, interlaced 16-bit rows, other formats
under image names); the small real images and the window icon come from Resources/."""
import io
import os
import struct
import zlib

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


def png(width, height, depth, colour, pixels, palette=b"", transparency=b"", interlaced=False):
    """A PNG put together chunk by chunk; pixels: one list of sample values a row, packed here."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    def packed(row):
        if depth == 16:
            return b"".join(struct.pack(">H", v) for v in row)
        if depth == 8:
            return bytes(row)
        out, bits, used = bytearray(), 0, 0
        for v in row:
            bits, used = (bits << depth) | v, used + depth
            if used == 8:
                out.append(bits)
                bits, used = 0, 0
        if used:
            out.append(bits << (8 - used))
        return bytes(out)

    samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    if not interlaced:
        passes = [(0, 0, 1, 1)]
    data = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            row = []
            for x in range(x0, width, dx):
                row += pixels[y][x * samples:(x + 1) * samples]
            if row:
                data += b"\x00" + packed(row)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, int(interlaced)))
    if palette:
        out += chunk(b"PLTE", palette)
    if transparency:
        out += chunk(b"tRNS", transparency)
    return out + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b"")


def bmp(width, height, bits, rows, palette=b"", core_header=False, compression=0, masks=(), header_size=40):
    """A BMP; rows top first, each already packed; negative height: stored top down. Bit-field masks
    fill the fields of a header larger than 40 bytes, or follow a 40-byte one."""
    stride = (width * bits + 31) // 32 * 4
    body = b"".join(r + b"\x00" * (stride - len(r)) for r in (rows if height < 0 else rows[::-1]))
    if core_header:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(body), 2835, 2835,
                             len(palette) // 4, 0)
        header += b"".join(struct.pack("<I", m) for m in masks)
        if header_size > 40:
            header = header.ljust(header_size, b"\x00")
    offset = 14 + len(header) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + palette + body


def without_segments(jpg, marker):
    """The JPEG without its segments of one marker before the first scan."""
    out, at = jpg[:2], 2
    while jpg[at + 1] != 0xDA:
        end = at + 2 + struct.unpack(">H", jpg[at + 2:at + 4])[0]
        if jpg[at + 1] != marker:
            out += jpg[at:end]
        at = end
    return out + jpg[at:]


def with_empty_scans(jpg, count):
    """The JPEG with scans of AC coefficients 1 to 63 of its first component, without data, before its end."""
    return jpg[:-2] + b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00" * count + jpg[-2:]


def with_text(png_bytes):
    """The PNG with text chunks after its header: plain, and compressed ones that inflate to a megabyte."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    packed = zlib.compress(b"A" * (1 << 20), 9)
    chunks = chunk(b"tEXt", b"Title\0seed") + chunk(b"zTXt", b"Comment\0\0" + packed)
    chunks += chunk(b"iTXt", b"Comment\0\1\0\0\0" + packed)
    return png_bytes[:33] + chunks + png_bytes[33:]


def masked_bmp(bits, masks, values, compression=3, header_size=40, width=2):
    """A 16- or 32-bit BMP of the given pixel values (rows top first, stored top down when there are
    several rows), their channels laid out by the masks."""
    pack = "<H" if bits == 16 else "<I"
    rows = [b"".join(struct.pack(pack, v) for v in values[i:i + width]) for i in range(0, len(values), width)]
    height = -len(rows) if len(rows) > 1 else 1
    return bmp(width, height, bits, rows, compression=compression, masks=masks, header_size=header_size)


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
trailing = b"\x00" * 1024
indices = [[(x + 16 * y) % 256 for x in range(16)] for y in range(16)]
grey16 = [[(x * 9000 + y * 700) % 65536 for x in range(5) for _ in range(2)] for y in range(5)]
image.update({
    # Bytes after the image: allowed, but they buy no pixels.
    "png_trailing_bytes": b"\x01" + encoded(picture("RGBA"), "PNG") + trailing,
    "jpg_trailing_bytes": b"\x03" + encoded(picture("RGB", (17, 9)), "JPEG") + trailing,
    "bmp_trailing_bytes": b"\x02" + encoded(picture("RGB"), "BMP") + trailing,
    # Palettes shorter than the indices that use them, and one that covers them.
    "png_short_palette": b"\x01" + png(16, 16, 8, 3, indices, palette=b"\xc8\x64\x32"),
    "png_palette_2bit_trns": b"\x01" + png(3, 2, 2, 3, [[0, 1, 2], [2, 1, 0]], b"\x0a\x14\x1e(2<FPZ", b"\x00\x80"),
    "bmp_short_palette": b"\x02" + bmp(16, 16, 8, [bytes(r) for r in indices], palette=b"\x32\x64\xc8\x00"),
    "ico_png_short_palette": b"\x05" + ico([(16, 16, 8, png(16, 16, 8, 3, indices, palette=b"\x09\x09\x09"))]),
    # What libpng converts: 16-bit grey with alpha, interlaced; grey with a transparent key.
    "png_grey16_alpha_interlaced": b"\x01" + png(5, 5, 16, 4, grey16, interlaced=True),
    "png_grey4_key": b"\x01" + png(4, 2, 4, 0, [[0, 5, 10, 15], [15, 10, 5, 0]], transparency=b"\x00\x05"),
    "bmp_core_header": b"\x02" + bmp(2, 2, 24, [b"\x01\x02\x03\x04\x05\x06"] * 2, core_header=True),
    "bmp_top_down": b"\x02" + bmp(2, -2, 24, [b"\x01\x02\x03\x04\x05\x06", b"\x07\x08\x09\x0a\x0b\x0c"]),
    "jpg_cmyk": b"\x03" + encoded(picture("CMYK", (8, 8)), "JPEG"),
    "jpg_no_quantization_tables": b"\x03" + without_segments(encoded(picture("RGB", (17, 9)), "JPEG"), 0xDB),
    # Content decides among PNG, JPEG and BMP, whatever the name.
    "png_named_jpg": b"\x03" + encoded(picture("RGBA"), "PNG"),
    "jpg_named_bmp": b"\x02" + encoded(picture("RGB"), "JPEG"),
    # Other formats under image names: never decoded.
    "gif_named_png": b"\x01" + encoded(picture("P"), "GIF"),
    "pnm_named_png": b"\x01" + encoded(picture("RGB"), "PPM"),
    "tga_named_png": b"\x01" + encoded(picture("RGBA"), "TGA"),
    "psd_named_png": b"\x01" + b"8BPS\x00\x01" + b"\x00" * 6 + struct.pack(">HIIHH", 3, 2, 2, 8, 3) + b"\x00" * 14 + b"\x07" * 12,
    "hdr_named_png": b"\x01" + b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n" + b"\x80" * 16,
    # Scans without data, each a pass over the image: past a hundred the file is refused.
    "jpg_many_empty_scans": b"\x03" + with_empty_scans(encoded(picture("RGB", (9, 17)), "JPEG", progressive=True), 150),
    # Compressed text the decoder skips unread.
    "png_text_chunks": b"\x01" + with_text(encoded(picture("RGBA"), "PNG")),
    # 16- and 32-bit pixels laid out by masks, some SDL has no pixel format for.
    "bmp_rgb32_odd_masks": b"\x02" + masked_bmp(32, (0xFF000000, 0x00000FF0, 0x00FF0000), [0x12560340, 0xFF800000] * 2),
    "bmp_rgb16_565": b"\x02" + masked_bmp(16, (0xF800, 0x07E0, 0x001F), [0x1B04, 0xFFFF, 0x0000, 0x8410]),
    "bmp_rgb16_uncompressed": b"\x02" + masked_bmp(16, (), [0x0C9F, 0xFFFF], compression=0),
    "bmp_rgba16_1924_v4": b"\x02" + masked_bmp(16, (0x0800, 0x07FC, 0x0003, 0xF000), [0x5992, 0xF7FC], header_size=108),
    "bmp_rgb32_7187": b"\x02" + masked_bmp(32, (0xFE000000, 0x01FFFF80, 0x0000007F), [0xC986A001, 0xFE0000C0]),
    "bmp_rgba32_1010102_v5": b"\x02" + masked_bmp(32, (0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), [0x803803FF] * 4,
                                                   header_size=124),
    "bmp_rgba32_alpha_bit_fields": b"\x02" + masked_bmp(32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), [0x80102030] * 2,
                                                         compression=6),
    "bmp_rgba32_h56_top_down": b"\x02" + masked_bmp(32, (0xFF000000, 0xFF0000, 0xFF00, 0xFF), [0x11223344] * 4,
                                                     header_size=56),
})
write("image", image)
