#!/usr/bin/python3
"""Writes the game's sounds into Resources/Sounds: the announcer's lines spoken by espeak-ng,
the effects synthesised by sox, and three looping music tracks synthesised here.

Everything is repeatable: espeak-ng is deterministic, sox runs with -R (fixed seeds, no time
stamps) and the music comes from plain arithmetic. Files are mono: voices and effects at
11025 Hz, 16-bit, small enough to load whole; music at 22050 Hz, 16-bit, a minute or more a
track, so the engine streams it (about 2.7 to 3 MB a track).

Usage: tools/assets/make_sounds.py [output folder]
"""
import array
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 11025

# The announcer speaks slowly and low: the game plays its lines at pitch 1.2 to 2.0. The file
# names are the ones the level content asks for; the lines are the game's own ladder, one rung
# per kill in a match ("Hyper snare!" and "Unleashed!" belong to rungs that play never reaches).
VOICES = {
    "firstblood.wav": "First snare!",
    "Double_Kill.wav": "Double snare!",
    "Killing_Spree.wav": "Trail blazer!",
    "triple_kill.wav": "Triple snare!",
    "Dominating.wav": "Ruling the grid!",
    "MegaKill.wav": "Super snare!",
    "UltraKill.wav": "Hyper snare!",
    "Rampage.wav": "Unleashed!",
    "WhickedSick.wav": "Sharp and slick!",
    "Unstoppable.wav": "Out of reach!",
    "monster_kill.wav": "Trap master!",
    "HolyShit.wav": "Grid legend!",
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
#
# Each track is a loop of whole bars, a minute or more long, rendered at 22050 Hz into 16-bit
# samples: long enough that the engine streams it rather than loading it whole. Notes are mixed
# into a ring, so what rings past the last bar sounds over the first one, exactly as it would over
# any other bar: the file's end runs into its start without a seam when the player loops it.

MUSIC_RATE = 22050


def note_frequency(semitones_from_a4):
    return 440.0 * 2.0 ** (semitones_from_a4 / 12.0)


# Note names of one octave from C, as semitones from A4 in octave 4.
NOTES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def parse(note):
    """'E4', 'G#3', 'Bb2' -> semitones from A4."""
    semitones = NOTES[note[0]]
    rest = note[1:]
    if rest.startswith("#"):
        semitones += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semitones -= 1
        rest = rest[1:]
    return semitones + 12 * (int(rest) - 4)


def phrase(text):
    """Eighth-note tokens ('E5', '-' rest, '~' holds the note before) -> (step, steps, semitones)."""
    events = []
    for step, token in enumerate(text.split()):
        if token == "~":
            if events and events[-1][0] + events[-1][1] == step:
                events[-1][1] += 1
        elif token != "-":
            events.append([step, 1, parse(token)])
    return [tuple(e) for e in events]


def chord(name):
    """'Am', 'F#', 'Dm' -> (root as semitones from A4 in octave 4, minor)."""
    minor = name.endswith("m")
    return parse((name[:-1] if minor else name) + "4"), minor


def chord_tones(name):
    root, minor = chord(name)
    return [root, root + (3 if minor else 4), root + 7]


class Mixer:
    """A ring of float samples; rendered notes are cached, since a loop repeats them a lot."""

    def __init__(self, seconds):
        self.total = int(round(seconds * MUSIC_RATE))
        self.out = [0.0] * self.total
        self.cache = {}

    def add(self, start_seconds, samples):
        first = int(round(start_seconds * MUSIC_RATE)) % self.total
        n = len(samples)
        head = min(n, self.total - first)
        out = self.out
        out[first:first + head] = [a + b for a, b in zip(out[first:first + head], samples)]
        at = head
        while at < n:  # past the end: over the start of the loop
            count = min(n - at, self.total)
            out[:count] = [a + b for a, b in zip(out[:count], samples[at:at + count])]
            at += count

    def tone(self, shape, frequency, seconds, level, attack=0.005, decay=3.5, release=None):
        """A pitched note: pulse (duty 0..1), 'triangle'; sharp attack, exponential decay and a
        linear fade to silence over `release` seconds (the whole note unless told)."""
        key = ("tone", shape, round(frequency, 6), seconds, level, attack, decay, release)
        cached = self.cache.get(key)
        if cached is not None:
            return cached
        count = int(seconds * MUSIC_RATE)
        fade = count if release is None else max(1, int(release * MUSIC_RATE))
        samples = []
        for i in range(count):
            t = i / MUSIC_RATE
            phase = (frequency * t) % 1.0
            if shape == "triangle":
                value = 4.0 * abs(phase - 0.5) - 1.0
            else:
                value = 1.0 if phase < shape else -1.0
            envelope = min(1.0, t / attack) * math.exp(-decay * t / seconds) * min(1.0, (count - i) / fade)
            samples.append(level * envelope * value)
        self.cache[key] = samples
        return samples

    def drum(self, kind):
        cached = self.cache.get(kind)
        if cached is not None:
            return cached
        noise = 12345
        length = {"x": 0.04, "o": 0.14, "s": 0.10}[kind]
        count = int(length * MUSIC_RATE)
        samples = []
        for i in range(count):
            # A fixed linear congruential generator: the same hit every time.
            noise = (noise * 1103515245 + 12345) & 0x7FFFFFFF
            white = noise / 0x3FFFFFFF - 1.0
            decay = 1.0 - i / count
            t = i / MUSIC_RATE
            if kind == "x":
                value = 0.09 * decay * decay * white
            elif kind == "o":
                value = 0.50 * decay * math.sin(2 * math.pi * (55 + 80 * decay * decay) * t)
            else:
                value = decay * decay * (0.20 * white + 0.12 * math.sin(2 * math.pi * 185 * t))
            samples.append(value)
        self.cache[kind] = samples
        return samples


def lowpass_ring(samples, cutoff):
    """One-pole low-pass run round the ring: it starts in the state its own end leaves."""
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / MUSIC_RATE)
    y = 0.0
    for x in samples[-4096:]:
        y += a * (x - y)
    out = []
    for x in samples:
        y += a * (x - y)
        out.append(y)
    return out


def render_track(track):
    """A track's blocks of four bars, one after the other; returns float samples."""
    eighth = 60.0 / track["tempo"] / 2.0
    bar = 8 * eighth
    blocks = track["form"]
    mixer = Mixer(len(blocks) * 4 * bar)
    for number, name in enumerate(blocks):
        block = track["blocks"][name]
        origin = number * 4 * bar
        shape = block.get("shape", 0.25)
        for step, steps, semitones in phrase(block["lead"]):
            length = (steps - 0.1) * eighth
            mixer.add(origin + step * eighth,
                      mixer.tone(shape, note_frequency(semitones), length, 0.20 if shape != "triangle" else 0.30,
                                 decay=2.5 if steps == 1 else 1.2))
        if "echo" in block:
            for step, steps, semitones in phrase(block["echo"]):
                mixer.add(origin + step * eighth,
                          mixer.tone(0.5, note_frequency(semitones), (steps - 0.1) * eighth, 0.09))
        for b, name_of_chord in enumerate(block["chords"].split()):
            bar_start = origin + b * bar
            root, _ = chord(name_of_chord)
            tones = chord_tones(name_of_chord)
            # The pad holds the chord a little past the bar, into the next chord.
            for semitones in tones:
                mixer.add(bar_start, mixer.tone("triangle", note_frequency(semitones), bar + 0.08, 0.05,
                                                attack=0.06, decay=0.3, release=0.16))
            bass_root = root - 24 if root - 24 >= parse("E2") else root - 12
            offsets = {"R": 0, "F": 7, "O": 12, "T": tones[1] - tones[0]}
            for step, token in enumerate(track["bass"].split()):
                if token != "-":
                    mixer.add(bar_start + step * eighth,
                              mixer.tone("triangle", note_frequency(bass_root + offsets[token]), 0.9 * eighth, 0.34))
            pattern = track["drums"][block.get("drums", "main")]
            if b == 3 and block.get("fill"):
                pattern = track["drums"]["fill"]
            for step, hit in enumerate(pattern.split()):
                for kind in hit:
                    if kind != "-":
                        mixer.add(bar_start + step * eighth, mixer.drum(kind))
    return lowpass_ring(mixer.out, 5000.0)


def write_wav16(path, samples, rate):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.9 * 32767 / peak
    data = array.array("h", (int(round(s * scale)) for s in samples))
    if sys.byteorder != "little":
        data.byteswap()
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(data.tobytes())


MUSIC = {
    # Bright, in C major, for two players: 36 bars at 128 beats a minute (67.5 s).
    "02 - Got It Made.wav": dict(
        tempo=128,
        bass="R R F F R R O F",
        drums=dict(main="ox x s x o x s x", half="o - - - o - - -",
                   fill="ox x s x s s s s"),
        blocks=dict(
            A=dict(chords="C Am F G",
                   lead="E5 G5 A5 G5 E5 D5 C5 D5  E5 G5 A5 C6 B5 A5 G5 -  "
                        "F5 A5 C6 A5 F5 E5 D5 E5  G5 - G5 A5 B5 - D6 -"),
            A2=dict(chords="C Am F G", fill=True,
                    lead="E5 G5 A5 G5 E5 D5 C5 D5  E5 G5 A5 C6 B5 A5 G5 -  "
                         "F5 A5 C6 A5 F5 E5 D5 F5  G5 ~ B5 ~ D6 ~ B5 -",
                    echo="- - - - - - - -  - - - - - - - -  A4 C5 F5 C5 A4 G4 F4 A4  B4 - D5 - G5 - D5 -"),
            B=dict(chords="F G Em Am",
                   lead="A5 - C6 - A5 G5 F5 -  G5 - B5 - D6 - B5 -  "
                        "G5 E5 B4 E5 G5 - B5 -  A5 - E5 - C5 - E5 -"),
            B2=dict(chords="Dm G C G", fill=True,
                    lead="F5 A5 D6 - C6 A5 F5 -  G5 B5 D6 - B5 G5 D5 -  "
                         "E5 G5 C6 - G5 E5 C5 E5  D5 - G5 - B5 - D6 -"),
            C=dict(chords="C Am F G", drums="half", shape="triangle",
                   lead="E5 ~ ~ ~ G5 ~ ~ ~  A5 ~ ~ ~ E5 ~ ~ ~  F5 ~ ~ ~ A5 ~ ~ ~  G5 ~ ~ ~ B5 ~ D6 ~"),
            C2=dict(chords="C Am F G", fill=True,
                    lead="C6 ~ ~ ~ G5 ~ ~ ~  A5 ~ ~ ~ C6 ~ ~ ~  A5 ~ ~ ~ F5 ~ ~ ~  G5 ~ ~ ~ B5 ~ D6 ~",
                    echo="E5 G5 C6 G5 E5 G5 C6 G5  E5 A5 C6 A5 E5 A5 C6 A5  "
                         "F5 A5 C6 A5 F5 A5 C6 A5  G5 B5 D6 B5 G5 B5 D6 B5"),
        ),
        form="A A2 B B2 C C2 A A2 B2".split()),
    # Driving, in A minor, against the computer: 36 bars at 140 beats a minute (61.7 s).
    "38 - Across This Land.wav": dict(
        tempo=140,
        bass="R O R O R O R O",
        drums=dict(main="ox x s x o o s x", half="o x - x o x - x",
                   fill="ox x s x s s s s"),
        blocks=dict(
            A=dict(chords="Am F C G",
                   lead="A4 C5 E5 A5 G5 E5 C5 E5  F5 A5 C6 A5 G5 F5 C5 F5  "
                        "E5 G5 C6 G5 D6 C6 G5 E5  D5 G5 B5 D6 B5 G5 D5 B4"),
            A2=dict(chords="Am F G E", fill=True,
                    lead="A4 C5 E5 A5 G5 E5 C5 E5  F5 A5 C6 A5 G5 F5 C5 F5  "
                         "D5 G5 B5 D6 B5 G5 D5 G5  B5 - G#5 - E5 - B4 -"),
            B=dict(chords="F G Am Am",
                   lead="C6 - A5 - F5 - A5 C6  D6 - B5 - G5 - B5 D6  "
                        "E6 - C6 - A5 - C6 E6  E6 D6 C6 B5 A5 G5 E5 -",
                   echo="A4 - F4 - C4 - F4 A4  B4 - G4 - D4 - G4 B4  C5 - A4 - E4 - A4 C5  - - - - - - - -"),
            B2=dict(chords="Dm E Am E", fill=True,
                    lead="D5 F5 A5 D6 A5 F5 D5 F5  E5 G#5 B5 E6 B5 G#5 E5 G#5  "
                         "A5 C6 E6 C6 A5 E5 C5 E5  B4 - E5 - G#5 - B5 -"),
            C=dict(chords="Am F G E", drums="half", shape="triangle",
                   lead="E5 ~ ~ ~ ~ ~ ~ ~  F5 ~ ~ ~ ~ ~ ~ ~  G5 ~ ~ ~ ~ ~ ~ ~  G#5 ~ ~ ~ B5 ~ ~ ~"),
        ),
        form="A A2 B B2 C A A2 B B2".split()),
    # Calm and walking, in G major, for the tutorial: 28 bars at 100 beats a minute (67.2 s).
    "06 - Backroads.wav": dict(
        tempo=100,
        bass="R - F - O - F -",
        drums=dict(main="o - x - s - x -", half="o - - - x - - -", fill="o - x - s x s s"),
        blocks=dict(
            A=dict(chords="G C G D",
                   lead="G4 - B4 - D5 - B4 -  C5 - E5 - D5 ~ ~ -  G4 - B4 - D5 - G5 -  F#5 - D5 - A4 ~ ~ -"),
            A2=dict(chords="G C D G", fill=True,
                    lead="G4 - B4 - D5 - B4 -  C5 - E5 - G5 - E5 -  D5 - F#5 - A5 - F#5 -  G5 - D5 - B4 ~ ~ -",
                    echo="- - - - - - - -  - - - - - - - -  F#4 - A4 - D5 - A4 -  B4 - G4 - D4 ~ ~ -"),
            B=dict(chords="Em C G D",
                   lead="E5 - G5 - B5 - G5 -  E5 - C5 - G4 ~ ~ -  D5 - B4 - G4 - B4 -  A4 - D5 - F#5 ~ ~ -"),
            B2=dict(chords="Em C D D", fill=True,
                    lead="B4 - E5 - G5 - E5 -  C5 - E5 - G5 ~ ~ -  F#5 - A5 - D6 - A5 -  F#5 - E5 - D5 ~ ~ -"),
            C=dict(chords="G C G D", drums="half", shape="triangle",
                   lead="B4 ~ ~ ~ D5 ~ ~ ~  C5 ~ ~ ~ E5 ~ ~ ~  B4 ~ ~ ~ G4 ~ ~ ~  A4 ~ ~ ~ F#4 ~ ~ ~"),
        ),
        form="A A2 B B2 C A A2".split()),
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
        write_wav16(os.path.join(folder, name), render_track(track), MUSIC_RATE)


if __name__ == "__main__":
    main()
