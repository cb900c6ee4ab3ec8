#!/usr/bin/env python3
"""A JPEG with very many short segments and fill bytes before its EXIF segment."""
import struct
from _crafted import run_bytes


def exif():
    # Big-endian TIFF: IFD0 with a GPS pointer, the GPS directory with the position.
    ifd0 = struct.pack(">H", 1) + struct.pack(">HHII", 34853, 4, 1, 26) + struct.pack(">I", 0)
    gps_at = 8 + len(ifd0)
    values_at = gps_at + 2 + 4 * 12 + 4
    gps = struct.pack(">H", 4)
    gps += struct.pack(">HHI", 1, 2, 2) + b"N\0\0\0"
    gps += struct.pack(">HHII", 2, 5, 3, values_at)
    gps += struct.pack(">HHI", 3, 2, 2) + b"E\0\0\0"
    gps += struct.pack(">HHII", 4, 5, 3, values_at + 24) + struct.pack(">I", 0)
    values = struct.pack(">IIIIII", 47, 1, 6, 1, 0, 1) + struct.pack(">IIIIII", 8, 1, 30, 1, 0, 1)
    tiff = b"MM\0\x2a" + struct.pack(">I", 8) + ifd0 + gps + values
    assert gps_at == 26
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


run_bytes(1024, b"\xff\xd8", lambda i: b"\xff\xff\xff\xe2\x00\x04ab" if i % 2 else b"\xff\xd0",
          exif() + b"\xff\xda\x00\x02\xff\xd9")
