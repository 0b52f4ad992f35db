#!/usr/bin/python3
"""Draws the GUI toolkit's pictures and writes the ".gui" skin definitions below Resources/:
the button, radio button and form skins, the overlay arrows, the white and gray pictures and
the arrow cursor.

A ".gui" file is little-endian: a u32 record count, then per record eight f32 values (region x,
y, width, height, left cut, right cut, bottom cut, top cut) in PNG pixels with y counted upwards
from the picture's bottom row. Skins are drawn in light greys so that the GUI's modulation colour
tints them.
"""
import os
import struct

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RES = os.path.join(ROOT, "Resources")
SKINS = os.path.join(RES, "Skins")


def save(img, *parts):
    path = os.path.join(*parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)


def write_gui(path, records):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(struct.pack("<I", len(records)))
        for record in records:
            out.write(struct.pack("<8f", *record))


def record(img_height, left, top, width, height, cuts):
    """A record for the region whose top-left pixel is (left, top) in PIL's coordinates."""
    bottom = img_height - (top + height)
    return (left, bottom, width, height) + cuts


def panel(d, box, fill, border, light, dark):
    x0, y0, x1, y1 = box
    d.rectangle(box, fill=fill, outline=border)
    d.line([(x0 + 1, y0 + 1), (x1 - 1, y0 + 1)], fill=light)
    d.line([(x0 + 1, y0 + 1), (x0 + 1, y1 - 1)], fill=light)
    d.line([(x0 + 1, y1 - 1), (x1 - 1, y1 - 1)], fill=dark)
    d.line([(x1 - 1, y0 + 1), (x1 - 1, y1 - 1)], fill=dark)


def button_skin():
    # Records: 0 normal, 1 pressed, 2 hovered, 3 focused, 4 disabled; 75 x 25, 5-pixel borders.
    img = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    looks = [
        ((200, 200, 200, 255), (64, 64, 64, 255), (240, 240, 240, 255), (140, 140, 140, 255)),
        ((160, 160, 160, 255), (40, 40, 40, 255), (120, 120, 120, 255), (220, 220, 220, 255)),
        ((225, 225, 225, 255), (64, 64, 64, 255), (255, 255, 255, 255), (150, 150, 150, 255)),
        ((200, 200, 200, 255), (30, 80, 200, 255), (240, 240, 240, 255), (140, 140, 140, 255)),
        ((215, 215, 210, 255), (160, 160, 155, 255), (230, 230, 225, 255), (190, 190, 185, 255)),
    ]
    records = []
    for i, (fill, border, light, dark) in enumerate(looks):
        top = 128 - 25 * (i + 1)  # record 0 at the bottom of the picture
        panel(d, (0, top, 74, top + 24), fill, border, light, dark)
        if i == 3:  # the focus frame
            d.rectangle((3, top + 3, 71, top + 21), outline=(30, 80, 200, 255))
        records.append(record(128, 0, top, 75, 25, (5, 70, 5, 20)))
    name = "DefaultButtonSkin"
    save(img, SKINS, name, name + ".png")
    write_gui(os.path.join(SKINS, name, name + ".gui"), records)


def radio_skin():
    # Records 0-4 unchecked focused, normal, disabled, hovered, pressed; 5-9 the same checked.
    img = Image.new("RGBA", (256, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    looks = [
        ((255, 255, 255, 255), (30, 80, 200, 255)),
        ((255, 255, 255, 255), (64, 64, 64, 255)),
        ((220, 220, 215, 255), (160, 160, 155, 255)),
        ((235, 240, 255, 255), (64, 64, 64, 255)),
        ((180, 180, 180, 255), (40, 40, 40, 255)),
    ]
    records = []
    for checked in (False, True):
        for i, (fill, ring) in enumerate(looks):
            n = i + (5 if checked else 0)
            left = 13 * n
            d.ellipse((left, 0, left + 12, 12), fill=fill, outline=ring)
            if checked:
                dot = (160, 160, 155, 255) if i == 2 else (20, 20, 20, 255)
                d.ellipse((left + 4, 4, left + 8, 8), fill=dot)
            records.append(record(16, left, 0, 13, 13, (4, 9, 4, 9)))
    name = "DefaultRadioButtonSkin"
    save(img, SKINS, name, name + ".png")
    write_gui(os.path.join(SKINS, name, name + ".gui"), records)


def form_skin():
    # Records: 0 caption, 1 left border, 2 right border, 3 bottom border, 4 close button,
    # 5 close button pressed, 6 close button hovered.
    img = Image.new("RGBA", (128, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    records = []
    # Caption 64 x 32 at the top left: rounded top corners, lighter band along the top.
    d.rounded_rectangle((0, 0, 63, 31), radius=6, fill=(235, 235, 235, 255), outline=(90, 90, 90, 255))
    d.rectangle((1, 20, 62, 31), fill=(215, 215, 215, 255))
    d.line([(6, 2), (57, 2)], fill=(255, 255, 255, 255))
    records.append(record(64, 0, 0, 64, 32, (8, 56, 8, 24)))
    # Left and right borders, 8 x 16.
    for n, left in ((1, 64), (2, 72)):
        d.rectangle((left, 0, left + 7, 15), fill=(215, 215, 215, 255))
        edge = left if n == 1 else left + 7
        d.line([(edge, 0), (edge, 15)], fill=(90, 90, 90, 255))
        records.append(record(64, left, 0, 8, 16, (3, 5, 4, 12)))
    # Bottom border, 32 x 8.
    d.rectangle((80, 0, 111, 7), fill=(215, 215, 215, 255))
    d.line([(80, 7), (111, 7)], fill=(90, 90, 90, 255))
    d.line([(80, 0), (80, 7)], fill=(90, 90, 90, 255))
    d.line([(111, 0), (111, 7)], fill=(90, 90, 90, 255))
    records.append(record(64, 80, 0, 32, 8, (4, 28, 3, 5)))
    # Close button looks, 20 x 20: normal, pressed, hovered.
    for n, (fill, cross) in enumerate(
        (((220, 90, 80, 255), (255, 255, 255, 255)), ((160, 50, 45, 255), (230, 230, 230, 255)),
         ((245, 120, 110, 255), (255, 255, 255, 255)))):
        left = 20 * n
        top = 40
        d.rounded_rectangle((left, top, left + 19, top + 19), radius=3, fill=fill, outline=(80, 30, 30, 255))
        d.line([(left + 6, top + 6), (left + 13, top + 13)], fill=cross, width=2)
        d.line([(left + 13, top + 6), (left + 6, top + 13)], fill=cross, width=2)
        records.append(record(64, left, top, 20, 20, (4, 16, 4, 16)))
    name = "DefaultFormSkin"
    save(img, SKINS, name, name + ".png")
    write_gui(os.path.join(SKINS, name, name + ".gui"), records)


def plain_pictures():
    save(Image.new("RGBA", (8, 8), (255, 255, 255, 255)), SKINS, "White.png")
    save(Image.new("RGBA", (64, 64), (192, 192, 192, 255)), SKINS, "Gray.png")


def overlays():
    for name, colour in (("ComboDown.png", (20, 20, 20, 255)), ("ComboDownDisabled.png", (150, 150, 145, 255))):
        img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        ImageDraw.Draw(img).polygon([(3, 5), (12, 5), (7.5, 11)], fill=colour)
        save(img, SKINS, "Overlays", name)


def cursor():
    # The tip at the top-left corner, where the GUI puts the hot spot.
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    shape = [(0, 0), (0, 22), (5, 17), (9, 26), (13, 24), (9, 16), (16, 16)]
    ImageDraw.Draw(img).polygon(shape, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    save(img, RES, "Cursors", "Arrow.png")


if __name__ == "__main__":
    button_skin()
    radio_skin()
    form_skin()
    plain_pictures()
    overlays()
    cursor()
