#!/usr/bin/env python3
"""A KML placemark line with very many snippets, names and descriptions in turn."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark>')
run(1024, head, lambda i: "<Snippet/><name>n%d</name>x<description>d&amp;</description>y" % i,
    '<Point><coordinates>8.1,47.1</coordinates></Point></Placemark></Document></kml>\n')
