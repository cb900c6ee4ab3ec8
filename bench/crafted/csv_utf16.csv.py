#!/usr/bin/env python3
"""A CSV file in UTF-16 whose one quoted field runs over very many lines."""
from _crafted import run_bytes

run_bytes(1024, "\ufeff8.1,47.1,Zürich,\"".encode("utf-16-be"),
          lambda i: ("line %d € 𝄞\r\n" % i).encode("utf-16-be"),
          "\"\r\n8.2,47.2,After,x\r\n".encode("utf-16-be"))
