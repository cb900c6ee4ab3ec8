"""Pieces shared by the Magellan generators."""
import struct


def field(text):
    return text.ljust(36, b"\0")[:36]


# Magic, version words, and the count of category blocks that follow.
HEAD = b"\x03MAGELLAN".ljust(20, b"\0") + struct.pack("<iiii", 4546757, 17, 1241924, 4436793) \
    + b"\x98\x01"


def block_head(name, count, filler):
    """A category block up to its entry table; filler fills the reserved bytes."""
    b = field(name) + field(b"crafted") + struct.pack("<hhBBhih", count, 1, 1, 0, 0, 360, 0)
    b += field(b"Bell") + struct.pack("<h", 0) + field(b"Chime") + b"gb" + field(b"default")
    return b + struct.pack("<iih", 1127022592, 920840988, 16138) + filler * 16
