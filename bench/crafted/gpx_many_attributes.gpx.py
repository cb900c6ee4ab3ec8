#!/usr/bin/env python3
"""One GPX waypoint start tag with very many attributes on one line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1"'
tail = '>\n<name>Attributes</name>\n</wpt>\n</gpx>\n'
run(1024, head, lambda i: ' a%d="v%d"' % (i, i), tail)
