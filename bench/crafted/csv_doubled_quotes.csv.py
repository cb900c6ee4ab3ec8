#!/usr/bin/env python3
"""One CSV field of very many doubled quotes, then text after its closing quote."""
from _crafted import run

run(1024, '8.1,47.1,"Quotes', lambda i: 'a""', '" junk "x" more,Address\r\n')
