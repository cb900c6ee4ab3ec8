#!/usr/bin/env python3
"""One GPX waypoint whose extensions nest unknown elements very deep, one a line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>Deep</name>\n<extensions>\n'
tail = '</extensions>\n</wpt>\n</gpx>\n'
# The closing tags come right after the opening ones: the depth is what counts.
run(1024, head, lambda i: "<x%d>\n" % (i % 7), tail)
