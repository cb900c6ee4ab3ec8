#!/usr/bin/env python3
"""Very many self-closing GPX waypoints on one line, without blanks."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD, lambda i: '<wpt lat="47.%d" lon="8.%d"/>' % (i % 1000, i % 997), "</gpx>\n")
