#!/usr/bin/env python3
"""A GPX waypoint with very many comments between its elements, on one line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1"><name>Comments</name>'
tail = '<desc>after</desc></wpt>\n</gpx>\n'
run(1024, head, lambda i: "<!-- <wpt lat='1' lon='2'> %d -->" % i, tail)
