#!/usr/bin/env python3
"""Magellan blocks whose first entry is not where it should be, each searched for."""
import struct
from _crafted import run_bytes


def field(text):
    return text.ljust(36, b"\0")[:36]


def block(name, count):
    b = field(name) + field(b"crafted") + struct.pack("<hhBBhih", count, 1, 1, 0, 0, 360, 0)
    b += field(b"Bell") + struct.pack("<h", 0) + field(b"Chime") + b"gb" + field(b"default")
    b += struct.pack("<iih", 1127022592, 920840988, 16138) + b"\x01" * 16
    # The gap before the first entry is not zero: the reader searches for it.
    return b + struct.pack("<h", count) + b"\x01" * 4 + b"\x01\x01" * count + b"\x01" * 6


def entry(i):
    return b"\0" * 6 + field(b"P%d" % i)[:30] + field(b"desc") + \
        struct.pack("<iii", 810001, 4710001, 1)


head = b"\x03MAGELLAN".ljust(20, b"\0") + struct.pack("<iiii", 4546757, 17, 1241924, 4436793)
head += b"\x98\x01"
run_bytes(1024, head, lambda i: block(b"Cat %d" % (i % 200), 1) + entry(i), b"\0\0")
