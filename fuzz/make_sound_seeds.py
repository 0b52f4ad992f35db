#!/usr/bin/python3
"""Writes the seed corpus of the sound-file fuzz target: a first byte choosing the kind (0 WAV,
1 Ogg Vorbis), then the file. The Ogg seed comes from sox (run with -R: repeatable)."""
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
        ogg = os.path.join(scratch, "tone.ogg")
        subprocess.run(["sox", "-R", "-r", "8000", "-n", "-c", "1", ogg, "synth", "0.05", "sine", "440"], check=True)
        with open(ogg, "rb") as source, open(os.path.join(OUT, "tone_ogg"), "wb") as out:
            out.write(b"\x01" + source.read())


if __name__ == "__main__":
    main()
