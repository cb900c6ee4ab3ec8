#!/usr/bin/env python3
"""One KML placemark with a track of very many points, one a line."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">\n'
        '<Document>\n<Placemark>\n<name>Track</name>\n<gx:Track>\n')
run(1024, head, lambda i: "<when>2020-01-01T00:00:%02dZ</when><gx:coord>8.%d 47.%d 100</gx:coord>\n"
    % (i % 60, i, i), '</gx:Track>\n</Placemark>\n</Document>\n</kml>\n')
