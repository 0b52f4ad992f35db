#!/usr/bin/python3
"""Writes the seed corpus of the sound-file fuzz target: a first byte choosing the kind (0 WAV,
1 Ogg Vorbis), then the file. The Ogg seeds come from sox (run with -R: repeatable)."""
import math
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "sound_file")


def chunk(ident, body):
    pad = b"\x00" if len(body) % 2 else b""
    return ident + struct.pack("<I", len(body)) + body + pad


def wav(channels, bits, frames, rate=8000, mask=None, extra=b""):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 0xFFFE if mask else 1, channels, rate, rate * align, align, bits)
    if mask:
        fmt += struct.pack("<HHI", 22, bits, mask) + bytes([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    data = bytearray()
    for i in range(frames * channels):
        value = int(0.5 * math.sin(i * 0.2) * (2 ** (bits - 1) - 1))
        data += (value + 128).to_bytes(1, "little") if bits == 8 else value.to_bytes(bits // 8, "little", signed=True)
    body = b"WAVE" + chunk(b"fmt ", fmt) + extra + chunk(b"data", bytes(data))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def with_serial(ogg, serial):
    """The same Ogg stream under another serial number: sox -R gives every stream the same one,
    and the streams of a chained file need their own."""
    out = bytearray()
    at = 0
    while at < len(ogg):
        segments = ogg[at + 26]
        end = at + 27 + segments + sum(ogg[at + 27:at + 27 + segments])
        page = bytearray(ogg[at:end])
        page[14:18] = struct.pack("<I", serial)
        page[22:26] = bytes(4)
        page[22:26] = struct.pack("<I", ogg_crc(page))
        out += page
        at = end
    return bytes(out)


def sox_ogg(scratch, name, rate, channels):
    path = os.path.join(scratch, name)
    subprocess.run(["sox", "-R", "-r", str(rate), "-n", "-c", str(channels), path, "synth", "0.05", "sine", "440"],
                   check=True)
    with open(path, "rb") as source:
        return source.read()


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "mono16": wav(1, 16, 64),
        "stereo8": wav(2, 8, 64),
        "surround51": wav(6, 16, 16, mask=63),
        "three24": wav(3, 24, 16, mask=7),
        "odd_chunk": wav(1, 16, 32, extra=chunk(b"junk", b"abc")),
        "mono32": wav(1, 32, 32),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(b"\x00" + data)
    with tempfile.TemporaryDirectory() as scratch:
        oggs = {
            "tone_ogg": sox_ogg(scratch, "tone.ogg", 8000, 1),
            # Two files put one after another, stereo then mono at another rate: a chained file
            # whose format changes.
            "chained_ogg": sox_ogg(scratch, "stereo.ogg", 11025, 2)
            + with_serial(sox_ogg(scratch, "mono.ogg", 8000, 1), 2),
        }
    for name, data in oggs.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(b"\x01" + data)


if __name__ == "__main__":
    main()
