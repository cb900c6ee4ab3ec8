#!/usr/bin/env python3
"""One KML placemark whose MultiGeometry holds very many points on one line."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Multi</name>'
        '<MultiGeometry>')
run(1024, head, lambda i: "<Point><coordinates>8.%d,47.%d</coordinates></Point>" % (i, i),
    '</MultiGeometry></Placemark></Document></kml>\n')
