#!/usr/bin/env python3
"""A GPX waypoint with very many extensions blocks, one a line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>Extensions</name>\n'
tail = '</wpt>\n</gpx>\n'
run(1024, head, lambda i: ("<extensions><gpxx:WaypointExtension><gpxx:Proximity>%d"
                           "</gpxx:Proximity></gpxx:WaypointExtension></extensions>\n" % i), tail)
