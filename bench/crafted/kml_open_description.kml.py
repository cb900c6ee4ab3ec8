#!/usr/bin/env python3
"""A KML placemark whose description never ends: the read runs into the end."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2">\n<Document>\n<Placemark>\n'
        '<name>Open</name>\n<Point><coordinates>8.1,47.1</coordinates></Point>\n<description>')
run(1024, head, lambda i: "text of line %d with <b>markup</b>\n" % i, "")
