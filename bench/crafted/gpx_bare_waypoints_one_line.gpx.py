#!/usr/bin/env python3
"""GPX waypoints without attributes on one line, text between them."""
from _crafted import GPX_HEAD, run

run(512, GPX_HEAD, lambda i: '<wpt/>,' if i % 2 else '<wpt><name>P%d</name></wpt>,' % i,
    "</gpx>\n")
