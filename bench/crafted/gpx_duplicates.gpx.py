#!/usr/bin/env python3
"""Very many GPX waypoints at the same place with the same name."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD, lambda i: '<wpt lat="47.1" lon="8.1"><name>Same</name></wpt>\n', "</gpx>\n")
