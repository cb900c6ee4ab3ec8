#!/usr/bin/env python3
"""A GPX waypoint description made of very many CDATA sections on one line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>CDATA</name>\n<desc>'
tail = '</desc>\n</wpt>\n</gpx>\n'
run(1024, head, lambda i: "<![CDATA[a<b>%d]]>" % i, tail)
