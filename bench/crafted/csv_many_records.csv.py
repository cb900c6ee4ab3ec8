#!/usr/bin/env python3
"""Very many short CSV records with phones and post codes in their addresses."""
from _crafted import run

run(1024, "", lambda i: '8.%d,47.%d,P%d,"1 Main St, Springfield, IL 62701 (217) 555-0%03d"\r\n'
    % (i % 1000, i % 997, i, i % 1000), "")
