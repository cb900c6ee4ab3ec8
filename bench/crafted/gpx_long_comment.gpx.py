#!/usr/bin/env python3
"""One comment over very many lines, each of which looks like a waypoint."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<!--\n'
tail = '-->\n<wpt lat="47.1" lon="8.1"><name>After</name></wpt>\n</gpx>\n'
run(1024, head, lambda i: '<wpt lat="1" lon="%d"><name>c</name></wpt>\n' % (i % 90), tail)
