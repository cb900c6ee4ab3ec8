"""Shared by the crafted-file generators: the calling convention.

gen.py --size            prints the base size of the shape in KB
gen.py OUT SIZE_KB       writes the shape to OUT, about SIZE_KB KB: the head,
                         as many units as fit, the tail
"""
import sys


def run(base_kb, head, unit, tail):
    """The shape of texts, written as UTF-8."""
    run_bytes(base_kb, head.encode("utf-8"), lambda i: unit(i).encode("utf-8"),
              tail.encode("utf-8"))


def run_bytes(base_kb, head, unit, tail):
    """The shape of bytes, for binary formats."""
    if sys.argv[1:] == ["--size"]:
        print(base_kb)
        return
    if len(sys.argv) != 3:
        sys.exit("usage: %s OUT SIZE_KB | --size" % sys.argv[0])
    out, target = sys.argv[1], int(sys.argv[2]) * 1024
    with open(out, "wb") as f:
        f.write(head)
        written = len(head) + len(tail)
        i = 0
        while written < target:
            piece = unit(i)
            f.write(piece)
            written += len(piece)
            i += 1
        f.write(tail)


GPX_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gpx version="1.1" creator="crafted" '
            'xmlns="http://www.topografix.com/GPX/1/1" '
            'xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3">\n')
