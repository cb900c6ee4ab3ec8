#!/usr/bin/env python3
"""A JPEG whose EXIF directories hold as many entries as fit and link in a loop."""
import struct
import sys

if sys.argv[1:] == ["--size"]:
    print(1024)
    sys.exit()
out, size = sys.argv[1], int(sys.argv[2]) * 1024
# Directories of up to 4000 entries each, every one an ASCII text of the
# whole block, chained one after the other; the last links back to the first.
n_dirs = max(1, size // (4000 * 12 + 6))
tiff = bytearray(b"II\x2a\0" + struct.pack("<I", 8))
starts = []
for d in range(n_dirs):
    starts.append(len(tiff))
    count = 4000
    tiff += struct.pack("<H", count)
    for k in range(count):
        tag = 34853 if (d == 0 and k == 0) else 270
        if tag == 34853:
            tiff += struct.pack("<HHII", tag, 4, 1, 8)  # GPS pointer back at IFD0
        else:
            tiff += struct.pack("<HHII", tag, 2, 1 << 20, 8)
    tiff += struct.pack("<I", 0)
for d in range(n_dirs):
    nxt = starts[(d + 1) % n_dirs]
    struct.pack_into("<I", tiff, starts[d] + 2 + 4000 * 12, nxt)
body = b"Exif\0\0" + bytes(tiff)
# One segment holds at most 64 KB: the directories lie in the bytes after it,
# which the reader reads as one block from the TIFF header on.
seg = b"Exif\0\0" + bytes(tiff[:100])
with open(out, "wb") as f:
    f.write(b"\xff\xd8\xff\xe1" + struct.pack(">H", len(seg) + 2) + b"Exif\0\0")
    f.write(bytes(tiff))
    f.write(b"\xff\xd9")
