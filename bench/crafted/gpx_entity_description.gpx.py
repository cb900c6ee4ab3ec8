#!/usr/bin/env python3
"""A GPX waypoint whose description is millions of character references on one line."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>Entities</name>\n<desc>'
run(1024, head, lambda i: "&lt;&amp;&#233;&#x20AC;", "</desc>\n</wpt>\n</gpx>\n")
