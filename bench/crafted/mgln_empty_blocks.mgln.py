#!/usr/bin/env python3
"""A Magellan file of very many category blocks without entries, then one entry."""
import struct
from _crafted import run_bytes
from mgln_lib import HEAD, block_head, field


def block(name, count):
    b = block_head(name, count, b"\0")
    b += struct.pack("<h", count) + b"\0" * 4 + b"".join(struct.pack("<h", k) for k in range(count))
    return b + b"\0" * 6


def entry(i):
    return field(b"P%d" % i) + field(b"desc") + struct.pack("<iii", 810000, 4710000, 0)


run_bytes(1024, HEAD, lambda i: block(b"Cat %d" % (i % 200), 0),
          block(b"Last", 1) + entry(0) + b"\0\0")
