#!/usr/bin/env python3
"""Very many short GPX routes, each with a name and a few points, on one line."""
from _crafted import GPX_HEAD, run

run(1024, GPX_HEAD + '<wpt lat="47.1" lon="8.1"><name>First</name></wpt>',
    lambda i: ('<rte><name>R%d</name><rtept lat="47.%d" lon="8.1"><name>a</name></rtept>'
               '<rtept lat="47.2" lon="8.%d"/><rtept lat="47.3" lon="8.3"/></rte>'
               % (i, i % 1000, i % 997)), "</gpx>\n")
