#!/usr/bin/env python3
"""Magellan blocks whose first entry is not where it should be, each searched for."""
import struct
from _crafted import run_bytes
from mgln_lib import HEAD, block_head, field


def block(name, count):
    b = block_head(name, count, b"\x01")
    # The gap before the first entry is not zero: the reader searches for it.
    return b + struct.pack("<h", count) + b"\x01" * 4 + b"\x01\x01" * count + b"\x01" * 6


def entry(i):
    return b"\0" * 6 + field(b"P%d" % i)[:30] + field(b"desc") + \
        struct.pack("<iii", 810001, 4710001, 1)


run_bytes(1024, HEAD, lambda i: block(b"Cat %d" % (i % 200), 1) + entry(i), b"\0\0")
