#!/usr/bin/env python3
"""Very many GPX waypoints, each with a category of its own."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD,
    lambda i: ('<wpt lat="47.%d" lon="8.%d"><name>P%d</name><extensions><gpxx:WaypointExtension>'
               '<gpxx:Categories><gpxx:Category>Cat %d</gpxx:Category></gpxx:Categories>'
               '</gpxx:WaypointExtension></extensions></wpt>\n' % (i % 1000, i % 997, i, i)),
    "</gpx>\n")
