#!/usr/bin/env python3
"""One LOC waypoint whose link runs over very many short lines: one field
of the file's whole size whose line breaks every writer must spell out."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n<loc version="1.0" src="crafted">\n'
        '<waypoint>\n<name id="GC1"><![CDATA[Links]]></name>\n'
        '<coord lat="47.1" lon="8.1"/>\n<link text="Details">')
run(1024, head, lambda i: "x\r\n", '</link>\n</waypoint>\n</loc>\n')
