#!/usr/bin/env python3
"""Very many LOC waypoints on one line, with CDATA names and links."""
from _crafted import run

head = '<?xml version="1.0" encoding="UTF-8"?>\n<loc version="1.0" src="crafted">'
run(1024, head, lambda i: ('<waypoint><name id="GC%d"><![CDATA[Cache %d]]></name>'
                           '<coord lat="47.%d" lon="8.%d"/><type>Geocache</type>'
                           '<link text="Details">http://x/%d</link></waypoint>'
                           % (i, i, i % 1000, i % 997, i)), '</loc>\n')
