#!/usr/bin/python3
"""Writes the seed corpus of the jukebox fuzz target (run from anywhere): jukeboxes stored as a
level stores them, an object reference. The tracks are those the target makes at start below a
game folder of its own; playlist entries name a track by its full path, saved below another
game folder, so the jukebox finds them from "\\Resources" on."""
import struct

from seed_corpus import write

FOLDER = "C:\\Games\\Snare"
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
            fade=0.0, elapsed=0.0, was_playing=False, counter=0):
    body = u32(len(tracks)) + b"".join(s(t) for t in tracks)
    body += u32(len(playlists)) + b"".join(playlists) + current
    body += i32(index) + i32(counter) + bytes([playing, repeat, shuffle])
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

# Stored positions outside the playlist, from either end of the 32-bit range.
for name, index, counter in (("index_max", 0x7FFFFFFF, 0), ("index_min", -0x80000000, 0), ("index_count", 2, 0),
                             ("counter_min", 1, -0x80000000)):
    seeds[name] = jukebox([SHORT, LONG], [default], ref("Plaxen::Playlist", 2), index=index, counter=counter,
                          playing=True)
# One streamed track listed many times, in the track list and in a playlist.
seeds["long_listed_often"] = jukebox([LONG] * 40 + [SHORT], [playlist(2, "Default", [(LONG, 1)] * 40)],
                                     ref("Plaxen::Playlist", 2), index=3, playing=True, was_playing=True)

write("jukebox", seeds)
