#!/usr/bin/python3
"""Writes the game's sounds into Resources/Sounds: the announcer's lines spoken by espeak-ng,
the effects synthesised by sox, and three short looping music tracks synthesised here.

Everything is repeatable: espeak-ng is deterministic, sox runs with -R (fixed seeds, no time
stamps) and the music comes from plain arithmetic. Files are mono and small: voices and effects
at 11025 Hz, 16-bit; music at 11025 Hz, 8-bit.

Usage: tools/assets/make_sounds.py [output folder]
"""
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 11025

# The announcer speaks slowly and low: the game plays its lines at pitch 1.2 to 2.0.
VOICES = {
    "firstblood.wav": "First blood!",
    "Double_Kill.wav": "Double kill!",
    "Killing_Spree.wav": "Killing spree!",
    "triple_kill.wav": "Triple kill!",
    "Dominating.wav": "Dominating!",
    "MegaKill.wav": "Mega kill!",
    "UltraKill.wav": "Ultra kill!",
    "Rampage.wav": "Rampage!",
    "WhickedSick.wav": "Wicked sick!",
    "Unstoppable.wav": "Unstoppable!",
    "monster_kill.wav": "Monster kill!",
    "HolyShit.wav": "Holy cow!",
}

# sox effect chains after "synth" (seconds, synth arguments and effects); each is normalised to
# -3 dB at the end.
EFFECTS = {
    # Speed toggles: up for each player (two voicings), down for both.
    "on0_0.wav": "0.3 square 300-900 gain -12 lowpass 2500 fade 0 0.3 0.08",
    "on0_02.wav": "0.3 square 360-1080 gain -12 lowpass 2500 fade 0 0.3 0.08",
    "off0.wav": "0.3 square 900-300 gain -12 lowpass 2500 fade 0 0.3 0.08",
    # Trail destroyer: a wobbling 160 Hz buzz.
    "aura_160.wav": "0.8 sawtooth 160 gain -10 tremolo 9 70 lowpass 1400 fade 0.03 0.8 0.25",
    # Invincibility: a rising, shimmering drive hum.
    "GN DRIVE SOUND.wav": "1.0 sine 220-330 synth 1.0 sine mix 440-660 tremolo 18 50 fade 0.1 1.0 0.3 gain -8",
    # Blast: a low noise burst.
    "blast1.wav": "0.7 brownnoise gain -3 lowpass 900 fade q 0 0.7 0.65",
    # Portal: a swept, filtered whoosh.
    "Portal_0.wav": "0.6 pinknoise gain -4 bandpass 900 2q tremolo 14 40 fade h 0.15 0.6 0.3",
    # Menu and settings feedback: short clicks.
    "Portal_1.wav": "0.08 sine 880 fade 0 0.08 0.04 gain -8",
    "Portal_1_0.wav": "0.06 sine 660 fade 0 0.06 0.03 gain -8",
}


def run(arguments):
    subprocess.run(arguments, check=True)


def make_voice(folder, name, text):
    with tempfile.TemporaryDirectory() as scratch:
        spoken = os.path.join(scratch, "spoken.wav")
        run(["espeak-ng", "-v", "en-us", "-s", "110", "-p", "20", "-w", spoken, text])
        # Trim the silence at both ends, normalise, and halve the rate.
        run(["sox", "-R", "-D", spoken, "-r", str(RATE), "-b", "16", os.path.join(folder, name),
             "silence", "1", "0.01", "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "reverse",
             "gain", "-n", "-1"])


def make_effect(folder, name, chain):
    run(["sox", "-R", "-D", "-r", str(RATE), "-n", "-b", "16", "-c", "1", os.path.join(folder, name),
         "synth"] + chain.split() + ["gain", "-n", "-3"])


# ---- Music -------------------------------------------------------------------------------------

def note_frequency(semitones_from_a4):
    return 440.0 * 2.0 ** (semitones_from_a4 / 12.0)


# Note names of one octave from C, as semitones from A4 in octave 4.
NOTES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def parse(note):
    """'E4', 'G#3', '-' (rest) -> semitones from A4, or None."""
    if note == "-":
        return None
    semitones = NOTES[note[0]]
    rest = note[1:]
    if rest.startswith("#"):
        semitones += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitones -= 1
        rest = rest[1:]
    return semitones + 12 * (int(rest) - 4)


def render_track(tempo, lead, bass, drums, bars):
    """Eighth-note sequences repeated to fill `bars` bars of 4/4; returns float samples."""
    eighth = 60.0 / tempo / 2.0
    steps = bars * 8
    total = int(round(steps * eighth * RATE))
    out = [0.0] * total
    noise = 12345

    def add_tone(start, length, frequency, shape, level):
        first = int(start * RATE)
        count = int(length * RATE)
        for i in range(count):
            index = first + i
            if index >= total:
                break
            t = i / RATE
            phase = (frequency * t) % 1.0
            if shape == "square":
                value = 1.0 if phase < 0.5 else -1.0
            else:  # triangle
                value = 4.0 * abs(phase - 0.5) - 1.0
            # Short attack, exponential decay: every note ends at silence, so the loop is seamless.
            envelope = min(1.0, t / 0.005) * math.exp(-3.5 * t / length) * (1.0 - i / count)
            out[index] += level * envelope * value

    for step in range(steps):
        start = step * eighth
        for sequence, shape, level in ((lead, "square", 0.22), (bass, "triangle", 0.35)):
            semitones = parse(sequence[step % len(sequence)])
            if semitones is not None:
                add_tone(start, eighth * 0.95, note_frequency(semitones), shape, level)
        hit = drums[step % len(drums)]
        if hit != "-":
            # Noise hits from a fixed linear congruential generator: "x" hat, "o" kick.
            first = int(start * RATE)
            length = int((0.04 if hit == "x" else 0.12) * RATE)
            for i in range(length):
                if first + i >= total:
                    break
                noise = (noise * 1103515245 + 12345) & 0x7FFFFFFF
                decay = 1.0 - i / length
                if hit == "x":
                    out[first + i] += 0.10 * decay * (noise / 0x3FFFFFFF - 1.0)
                else:
                    out[first + i] += 0.45 * decay * math.sin(2 * math.pi * (60 + 90 * decay) * i / RATE)
    return out


def write_wav8(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.9 / peak
    data = bytes(max(0, min(255, int(round(128 + 127 * s * scale)))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(RATE)
        out.writeframes(data)


MUSIC = {
    # A bright major loop for two players.
    "02 - Got It Made.wav": dict(
        tempo=128, bars=4,
        lead="E5 G5 A5 G5 E5 D5 C5 D5 E5 G5 A5 C6 B5 A5 G5 - ".split() * 1
        + "F5 A5 C6 A5 F5 E5 D5 E5 G5 - G5 A5 B5 - D6 - ".split(),
        bass="C3 C3 G2 G2 A2 A2 E2 E2 F2 F2 C3 C3 G2 G2 G2 G2".split(),
        drums="o x x x o x x x".split()),
    # A driving minor loop against the computer.
    "38 - Across This Land.wav": dict(
        tempo=140, bars=4,
        lead="A4 C5 E5 A5 G5 E5 C5 E5 F5 A5 C6 A5 G5 E5 D5 E5 ".split()
        + "A4 C5 E5 A5 B5 G#5 E5 - A5 - E5 - A5 - - - ".split(),
        bass="A2 A2 A2 A2 F2 F2 F2 F2 D2 D2 D2 D2 E2 E2 E2 E2".split(),
        drums="o x o x o x o x".split()),
    # A calm walking loop for the tutorial.
    "06 - Backroads.wav": dict(
        tempo=100, bars=4,
        lead="G4 - B4 - D5 - B4 - C5 - E5 - D5 - - - ".split()
        + "G4 - B4 - D5 - G5 - F#5 - D5 - G5 - - - ".split(),
        bass="G2 - D3 - C3 - G2 - D3 - A2 - G2 - D3 -".split(),
        drums="o - x - o - x -".split()),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Resources", "Sounds")
    os.makedirs(folder, exist_ok=True)
    for name, text in VOICES.items():
        make_voice(folder, name, text)
    for name, chain in EFFECTS.items():
        make_effect(folder, name, chain)
    for name, track in MUSIC.items():
        write_wav8(os.path.join(folder, name),
                   render_track(track["tempo"], track["lead"], track["bass"], track["drums"], track["bars"]))


if __name__ == "__main__":
    main()
