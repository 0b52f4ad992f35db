#!/usr/bin/python3
"""Writes the seed corpus of the ".gui" definition fuzz target from the shipped skins."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SKINS = os.path.join(os.path.dirname(HERE), "Resources", "Skins")
OUT = os.path.join(HERE, "corpus", "gui_definition")

os.makedirs(OUT, exist_ok=True)
seeds = {}
for name in ("DefaultButtonSkin", "DefaultRadioButtonSkin", "DefaultFormSkin"):
    with open(os.path.join(SKINS, name, name + ".gui"), "rb") as f:
        seeds[name] = f.read()
button = seeds["DefaultButtonSkin"]
seeds["truncated"] = button[:70]
seeds["count_too_large"] = struct.pack("<I", 1000) + button[4:]
seeds["no_records"] = struct.pack("<I", 0)
seeds["odd_values"] = struct.pack("<I", 1) + struct.pack("<8f", -5, 1e30, float("nan"), float("inf"), 70, 5, 20, -1)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
