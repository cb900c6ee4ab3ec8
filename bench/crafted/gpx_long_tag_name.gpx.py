#!/usr/bin/env python3
"""A GPX waypoint with one element whose tag name is very long."""
from _crafted import GPX_HEAD, run

head = GPX_HEAD + '<wpt lat="47.1" lon="8.1">\n<name>Long tag</name>\n<extensions><x'
tail = '>text</x>\n</extensions>\n</wpt>\n</gpx>\n'
run(1024, head, lambda i: "abcdefghij", tail)
