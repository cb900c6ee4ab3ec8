#!/usr/bin/env python3
"""Very many GPX waypoints that never end, each with a name, one a line."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD, lambda i: '<wpt lat="47.%d" lon="8.%d">\n<name>U%d</name>\n'
    % (i % 1000, i % 997, i), "</gpx>\n")
