#!/usr/bin/env python3
"""One CSV line of very many short fields, with no line end before the last."""
from _crafted import run

run(1024, '8.1,47.1,Long,', lambda i: "f%d," % (i % 1000), "end\r\n")
