#!/usr/bin/env python3
"""OV2 area (skipper) records and deleted records between every two POIs."""
import struct
from _crafted import run_bytes


def unit(i):
    area = struct.pack("<BIiiii", 1, 21, 800000, 4700000, 820000, 4720000)
    deleted = struct.pack("<BI", 0, 0) + struct.pack("<BI", 100, 9) + b"xxxx"
    poi = struct.pack("<BIii", 2, 16, 810000 + i % 1000, 4710000) + b"AB\0"
    return area + deleted + poi


run_bytes(1024, b"", unit, b"")
