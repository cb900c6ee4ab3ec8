#!/usr/bin/env python3
"""One CSV record whose address is a long run of state codes, numbers and blanks."""
from _crafted import run

# State codes not followed by a ZIP code, digit runs too long for a phone
# number and letters that almost make a post code: every search tries many places.
run(1024, '8.1,47.1,Address,"', lambda i: "CA 1234x NY 12-34 A1B 2C 1234567890123456789 ",
    '"\r\n')
