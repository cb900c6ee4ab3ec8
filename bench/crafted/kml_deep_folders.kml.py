#!/usr/bin/env python3
"""KML folders nested very deep, a placemark in each, all on one line."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2"><Document>')
run(1024, head, lambda i: ('<Folder><name>F%d</name><Placemark><name>P%d</name><Point>'
                           '<coordinates>8.%d,47.1</coordinates></Point></Placemark>'
                           % (i, i, i % 1000)), '</Document></kml>\n')
