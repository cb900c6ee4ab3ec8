#!/usr/bin/env python3
"""A GPX waypoint with very many processing instructions on one line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1"><name>PIs</name>'
tail = '<desc>after</desc></wpt>\n</gpx>\n'
run(1024, head, lambda i: "<?pi%d data?>" % i, tail)
