#!/usr/bin/python3
"""Writes the seed corpus of the jukebox fuzz target (run from anywhere): jukeboxes stored as a
level stores them, an object reference. The tracks are those the target makes at start below
/dev/shm/fuzz_jukebox; playlist entries name a track by its full path."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "jukebox")
FOLDER = "/dev/shm/fuzz_jukebox"
SHORT = "\\Resources\\Sounds\\short.wav"
LONG = "\\Resources\\Sounds\\long.wav"


def u32(v):
    return struct.pack("<I", v)


def i32(v):
    return struct.pack("<i", v)


def s(text):
    data = text.encode()
    return u32(len(data)) + data


def ref(cls, ident, body=None):
    """An object reference: the object's state follows its first mention only."""
    return b"\x01" + s(cls) + u32(ident) + (body or b"")


def playlist(ident, name, entries, owner=1):
    body = s(name) + ref("Plaxen::JukeBox", owner) + u32(len(entries))
    for path, repeat in entries:
        body += s(FOLDER + path) + i32(repeat)
    return ref("Plaxen::Playlist", ident, body)


def jukebox(tracks, playlists, current, index=-1, playing=False, repeat=False, shuffle=False, volume=1.0,
            fade=0.0, elapsed=0.0, was_playing=False):
    body = u32(len(tracks)) + b"".join(s(t) for t in tracks)
    body += u32(len(playlists)) + b"".join(playlists) + current
    body += i32(index) + i32(0) + bytes([playing, repeat, shuffle])
    body += struct.pack("<fffff", volume, fade, 0.0, 0.0, elapsed) + bytes([was_playing])
    return ref("Plaxen::JukeBox", 1, body)


default = playlist(2, "Default", [(SHORT, 0), (LONG, 0)])
seeds = {
    "empty": jukebox([], [], b"\x00"),
    "two_tracks": jukebox([SHORT, LONG], [default], ref("Plaxen::Playlist", 2)),
    "playing_short": jukebox([SHORT, LONG], [default], ref("Plaxen::Playlist", 2), index=0, playing=True,
                             was_playing=True, elapsed=0.1),
    "streaming_repeat_shuffle": jukebox([SHORT, LONG], [default, playlist(3, "Loop", [(LONG, 2), (SHORT, 1)])],
                                        ref("Plaxen::Playlist", 3), index=1, playing=True, repeat=True, shuffle=True,
                                        volume=0.5, fade=0.4, was_playing=True),
    # The current playlist stored inline, not among the listed ones; a track that is not there.
    "current_unlisted": jukebox([SHORT, "\\Resources\\Sounds\\missing.wav"], [],
                                playlist(4, "Solo", [(SHORT, 0), ("\\Resources\\Sounds\\missing.wav", 0)])),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
