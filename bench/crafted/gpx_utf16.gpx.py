#!/usr/bin/env python3
"""A GPX file in UTF-16 of very many waypoints on one line, with odd characters."""
from _crafted import GPX_HEAD, run_bytes

head = ("\ufeff" + GPX_HEAD.replace("UTF-8", "UTF-16")).encode("utf-16-le")
run_bytes(1024, head,
          lambda i: ('<wpt lat="47.%d" lon="8.%d"><name>Zürich € %d 𝄞</name></wpt>'
                     % (i % 1000, i % 997, i)).encode("utf-16-le"),
          "</gpx>\n".encode("utf-16-le"))
