#!/usr/bin/python3
"""Writes the seed corpus of the network message fuzz target (run from anywhere).

A seed is one byte choosing the side (bit 0: 0 host, 1 client), the socket (bit 1: 0 stream,
1 datagram) and the sender (bits 2-3: 0 the address the side trusts, 1 another port of its
machine, 2 another machine on its port, 3 to the host a connection that has not joined, to the
client another machine and port; bit 4: to the host, a member that never reads what it is sent),
then framed messages. The guest joins as player 2 of the host, player 1; the member that never
reads joins when first used, as player 3."""
import struct

from seed_corpus import write

GUEST, HOST = 2, 1


def msg(kind, payload):
    return struct.pack("<II", kind, len(payload) + 8) + payload


def u32(*values):
    return b"".join(struct.pack("<I", v) for v in values)


def text(s):
    return s.encode() + b"\0"


def record(number, host, name):
    address = struct.pack("<HH4s8x", 2, 0, bytes([127, 0, 0, 1]))
    return u32(number) + bytes([host]) + address + text(name)


def object_stream(layer, name, x, owner, number):
    return (u32(layer) + struct.pack("<I", len(name)) + name.encode() + struct.pack("<f", x)
            + b"\x01" + u32(owner, number))


TO_HOST, TO_CLIENT, DATAGRAM = b"\x00", b"\x01", b"\x02"
OTHER_PORT, OTHER_MACHINE, STRANGER, SLEEPER = 1 << 2, 2 << 2, 3 << 2, 1 << 4
KEYS = msg(14, u32(GUEST) + bytes([1, 1, 0, 1, 0, 0, 0, 0]) + u32(32))
seeds = {
    "host_text": TO_HOST + msg(10, u32(GUEST, 1) + text("hello")),
    "host_data": TO_HOST + msg(11, u32(GUEST, 1) + struct.pack("<i", -5) + u32(3) + b"abc" + u32(0)),
    "host_group": TO_HOST + msg(5, u32(GUEST, 40) + text("Team") + u32(1, 2)) + msg(6, u32(GUEST, 40)),
    "host_join": TO_HOST + msg(1, text("pw") + record(0, 0, "Late")),
    "host_input": TO_HOST + msg(14, u32(GUEST) + bytes([1, 1, 0, 1, 0, 0, 0, 0]) + u32(32))
    + msg(15, u32(GUEST) + bytes(28)) + msg(18, u32(GUEST)) + msg(16, u32(GUEST)),
    "host_removal": TO_HOST + msg(8, u32(GUEST, 1)),
    "client_players": TO_CLIENT + msg(3, record(7, 0, "Seven")) + msg(4, record(7, 0, "Seven")),
    "client_text": TO_CLIENT + msg(10, u32(HOST, 1) + text("hi")) + msg(17, u32(HOST)),
    "client_objects": TO_CLIENT + msg(13, u32(2) + object_stream(0, "Ball", 1.5, 1, 1)
                                      + object_stream(1, "Ball", 2.5, 1, 2))
    + msg(7, object_stream(0, "Ball", 3.0, 1, 3)) + msg(9, u32(3, 1, 3) + struct.pack("<f", 9.0))
    + msg(8, u32(1, 3)),
    "client_level": bytes([1 | 2]) + msg(12, text("Level2")),
    "client_host_leaves": TO_CLIENT + msg(4, record(HOST, 1, "Host")),
    "broken_header": TO_HOST + struct.pack("<II", 10, 4) + b"xxxx",
    "host_datagrams_from_another_port": bytes([2 | OTHER_PORT]) + KEYS + msg(18, u32(GUEST)),
    "host_datagrams_from_another_machine": bytes([2 | OTHER_MACHINE]) + KEYS + msg(15, u32(GUEST) + bytes(28)),
    "host_guesses_of_a_stranger": bytes([STRANGER]) + msg(1, text("guess") + record(0, 0, "Mallory"))
    + msg(1, text("pw") + record(0, 0, "Mallory")),
    "host_stranger_joins": bytes([STRANGER]) + msg(1, text("pw") + record(0, 0, "Mallory"))
    + msg(10, u32(3, 1) + text("hi")),
    "host_join_from_another_port": bytes([OTHER_PORT]) + msg(1, text("pw") + record(0, 0, "Late")),
    "host_sleeper_talks_to_everybody": bytes([SLEEPER]) + msg(10, u32(3, 1) + text("hear me" * 100))
    + msg(11, u32(3, 1) + struct.pack("<i", 1) + u32(2000) + bytes(2000) + u32(0)),
    "host_sleeper_asks_for_objects": bytes([SLEEPER]) + msg(16, u32(3)) * 40,
    "client_datagrams_from_another_port": bytes([1 | 2 | OTHER_PORT]) + msg(12, text("Level2")) + msg(17, u32(HOST)),
}

write("network_messages", seeds)
