#!/usr/bin/env python3
"""A Magellan file of very many category blocks without entries, then one entry."""
import struct
from _crafted import run_bytes


def field(text):
    return text.ljust(36, b"\0")[:36]


def block(name, count):
    b = field(name) + field(b"crafted") + struct.pack("<hhBBhih", count, 1, 1, 0, 0, 360, 0)
    b += field(b"Bell") + struct.pack("<h", 0) + field(b"Chime") + b"gb" + field(b"default")
    b += struct.pack("<iih", 1127022592, 920840988, 16138) + b"\0" * 16
    b += struct.pack("<h", count) + b"\0" * 4 + b"".join(struct.pack("<h", k) for k in range(count))
    return b + b"\0" * 6


def entry(i):
    return field(b"P%d" % i) + field(b"desc") + struct.pack("<iii", 810000, 4710000, 0)


head = b"\x03MAGELLAN".ljust(20, b"\0") + struct.pack("<iiii", 4546757, 17, 1241924, 4436793)
head += b"\x98\x01"
run_bytes(1024, head, lambda i: block(b"Cat %d" % (i % 200), 0),
          block(b"Last", 1) + entry(0) + b"\0\0")
