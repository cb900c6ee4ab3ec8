#!/usr/bin/env python3
"""One OV2 type-3 record whose bytes after the name run the length of the file."""
import sys
import struct

if sys.argv[1:] == ["--size"]:
    print(1024)
    sys.exit()
out, size = sys.argv[1], int(sys.argv[2]) * 1024
# Phone-like text behind a ">" for the whole tail: the phone search reads it all.
tail = (b"(555) 123-4567 >" * (size // 16 + 1))[:size]
with open(out, "wb") as f:
    f.write(struct.pack("<BIii", 3, 13 + 2 + len(tail), 810000, 4710000) + b"N\0" + tail)
