#!/usr/bin/env python3
"""Very many GPX waypoints that share one Garmin category."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD,
    lambda i: ('<wpt lat="47.%d" lon="8.%d"><name>P%d</name><extensions><gpxx:WaypointExtension>'
               '<gpxx:Categories><gpxx:Category>Food</gpxx:Category></gpxx:Categories>'
               '</gpxx:WaypointExtension></extensions></wpt>\n' % (i % 1000, i % 997, i)),
    "</gpx>\n")
