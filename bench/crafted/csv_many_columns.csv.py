#!/usr/bin/env python3
"""CSV records of a thousand columns each."""
from _crafted import run

row = "8.1,47.1,Wide," + ",".join("c%d" % k for k in range(1000)) + "\r\n"
run(1024, "", lambda i: row, "")
