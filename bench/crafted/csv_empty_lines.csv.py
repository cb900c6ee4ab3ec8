#!/usr/bin/env python3
"""A CSV file of very many empty lines between two records."""
from _crafted import run

run(1024, '8.1,47.1,First,x\r\n', lambda i: "\r\n", '8.2,47.2,Last,y\r\n')
