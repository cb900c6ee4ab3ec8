#!/usr/bin/env python3
"""One LOC waypoint whose CDATA name runs over very many lines."""
from _crafted import run

head = ('<?xml version="1.0" encoding="UTF-8"?>\n<loc version="1.0" src="crafted">\n'
        '<waypoint>\n<name id="GC1"><![CDATA[')
run(1024, head, lambda i: "part %d <waypoint> & ]] >\n" % i,
    ']]></name>\n<coord lat="47.1" lon="8.1"/>\n</waypoint>\n</loc>\n')
