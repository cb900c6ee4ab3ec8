#!/usr/bin/env python3
"""Very many OV2 POI records of one-letter names."""
import struct
from _crafted import run_bytes


def poi(i):
    name = b"P"
    return struct.pack("<BIii", 2, 13 + len(name) + 1, 810000 + i % 1000, 4710000 + i % 997) + \
        name + b"\0"


run_bytes(1024, b"", poi, b"")
