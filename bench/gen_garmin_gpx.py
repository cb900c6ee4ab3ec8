#!/usr/bin/env python3
"""Writes a GPX 1.1 file of N waypoints with Garmin GpxExtensions v3
(proximity, display mode, categories, address, phone numbers), deterministic,
for the conversion benchmark.

usage: gen_garmin_gpx.py OUT.gpx [COUNT]
"""
import random
import sys

STREETS = ["Main St", "Oak Ave", "Maple Dr", "Cedar Ln", "Pine Rd", "Elm St",
           "Washington Blvd", "Lake Shore Dr", "Sunset Blvd", "Broadway"]
CITIES = [("Springfield", "IL", "62701"), ("Portland", "OR", "97201"),
          ("Austin", "TX", "73301"), ("Denver", "CO", "80202"),
          ("Madison", "WI", "53703"), ("Boise", "ID", "83702"),
          ("Albany", "NY", "12207"), ("Tucson", "AZ", "85701")]
CATEGORIES = ["Food", "Fuel", "Lodging", "Shopping", "Parks", "Coffee & Tea"]
SYMBOLS = ["Restaurant", "Gas Station", "Lodging", "Shopping Center", "Park",
           "Flag, Blue"]
MODES = ["SymbolOnly", "SymbolAndName", "SymbolAndDescription"]


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 500000
    rnd = random.Random(20260115)
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        w = f.write
        w('<?xml version="1.0" encoding="UTF-8"?>\n')
        w('<gpx xmlns="http://www.topografix.com/GPX/1/1" '
          'xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3" '
          'creator="convert_bench" version="1.1">\n')
        w('  <metadata>\n    <time>2026-01-15T10:20:30Z</time>\n  </metadata>\n')
        for i in range(1, n + 1):
            lat = rnd.uniform(25.0, 49.0)
            lon = rnd.uniform(-124.0, -67.0)
            city, state, zipc = CITIES[i % len(CITIES)]
            cat = CATEGORIES[i % len(CATEGORIES)]
            cats = [cat] if i % 3 else [cat, CATEGORIES[(i + 1) % len(CATEGORIES)]]
            w(f'  <wpt lat="{lat:.6f}" lon="{lon:.6f}">\n')
            w(f'    <ele>{rnd.uniform(0, 3000):.1f}</ele>\n')
            w(f'    <time>2026-01-{1 + i % 28:02d}T{i % 24:02d}:{i % 60:02d}:00Z</time>\n')
            w(f'    <name>{esc(cat)} stop {i}</name>\n')
            w(f'    <cmt>Open {6 + i % 4}am-{8 + i % 4}pm</cmt>\n')
            w(f'    <desc>{esc(cat)} near {city}, {state}. Point {i} of the benchmark set.</desc>\n')
            w(f'    <sym>{SYMBOLS[i % len(SYMBOLS)]}</sym>\n')
            w('    <extensions>\n      <gpxx:WaypointExtension>\n')
            w(f'        <gpxx:Proximity>{50 * (1 + i % 20)}</gpxx:Proximity>\n')
            w(f'        <gpxx:DisplayMode>{MODES[i % 3]}</gpxx:DisplayMode>\n')
            w('        <gpxx:Categories>\n')
            for c in cats:
                w(f'          <gpxx:Category>{esc(c)}</gpxx:Category>\n')
            w('        </gpxx:Categories>\n')
            w('        <gpxx:Address>\n')
            w(f'          <gpxx:StreetAddress>{100 + i % 9900} {STREETS[i % len(STREETS)]}</gpxx:StreetAddress>\n')
            w(f'          <gpxx:City>{city}</gpxx:City>\n')
            w(f'          <gpxx:State>{state}</gpxx:State>\n')
            w('          <gpxx:Country>USA</gpxx:Country>\n')
            w(f'          <gpxx:PostalCode>{zipc}</gpxx:PostalCode>\n')
            w('        </gpxx:Address>\n')
            w(f'        <gpxx:PhoneNumber Category="Phone">+1 555 {i % 1000:03d} {i % 10000:04d}</gpxx:PhoneNumber>\n')
            if i % 4 == 0:
                w(f'        <gpxx:PhoneNumber Category="Fax">+1 555 {i % 1000:03d} {(i + 7) % 10000:04d}</gpxx:PhoneNumber>\n')
            w('      </gpxx:WaypointExtension>\n    </extensions>\n  </wpt>\n')
        w('</gpx>\n')


if __name__ == "__main__":
    main()
