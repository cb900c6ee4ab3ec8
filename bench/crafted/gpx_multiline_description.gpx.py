#!/usr/bin/env python3
"""A GPX waypoint whose description runs over very many short lines."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>Lines</name>\n<desc>'
run(1024, head, lambda i: "line %d\n" % i, "</desc>\n</wpt>\n</gpx>\n")
