#!/usr/bin/env python3
"""Very many CSV records without valid coordinates or with too few columns."""
from _crafted import run

run(1024, "", lambda i: ("x%d,y,Bad,addr\r\n" % i) if i % 2 else ("one,two\r\n"), "8.1,47.1,Good,z\r\n")
