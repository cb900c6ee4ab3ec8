#!/usr/bin/env python3
"""One CSV record whose quoted address runs over very many lines."""
from _crafted import run

run(1024, '8.1,47.1,Quoted,"', lambda i: "line %d of the address\r\n" % i, '"\r\n8.2,47.2,After,x\r\n')
