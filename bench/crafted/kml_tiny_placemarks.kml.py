#!/usr/bin/env python3
"""Very many KML placemarks of one-letter names, each a single point."""
from _crafted import run

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2"><Document>\n')


def placemark(i):
    return ('<Placemark><name>P</name><Point><coordinates>%d.%d,%d.%d</coordinates>'
            '</Point></Placemark>\n' % (8 + i % 3, i % 1000, 47 + i % 2, i % 997))


run(1024, HEAD, placemark, '</Document></kml>\n')
