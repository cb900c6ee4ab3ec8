#!/usr/bin/env python3
"""Many plain CSV records, one with a byte above 127 some 400 KB in, then more plain ones."""
import sys

if sys.argv[1:] == ["--size"]:
    print(1024)
    sys.exit()
out, size = sys.argv[1], int(sys.argv[2]) * 1024
with open(out, "wb") as f:
    n = 0
    i = 0
    while n < size:
        line = (b"8.%d,47.%d,P%d,addr\r\n" % (i % 1000, i % 997, i))
        if i == 20000:
            line = "8.1,47.1,Zürich,addr\r\n".encode("utf-8")
        f.write(line)
        n += len(line)
        i += 1
