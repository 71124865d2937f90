#!/usr/bin/env python3
"""Builds data/torv.hlp (code page 932, CR LF) from data/torv.hlp.txt (UTF-8).

Usage: data/make-hlp.py [SOURCE [OUTPUT]]
Refuses a topic of more than 16 lines or a line of more than 60 bytes, since
the help window shows no more than that.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "torv.hlp.txt")
output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "torv.hlp")

with open(source, encoding="utf-8") as f:
    lines = f.read().split("\n")
if lines and lines[-1] == "":
    lines.pop()

errors = []
topic, count = None, 0
encoded = []
for number, line in enumerate(lines, 1):
    data = line.encode("cp932")
    encoded.append(data)
    if line.startswith("#"):
        topic, count = line[1:], 0
        continue
    if topic is None:
        continue
    count += 1
    if count > 16:
        errors.append(f"{source}:{number}: topic {topic} has more than 16 lines")
    if len(data) > 60:
        errors.append(f"{source}:{number}: {len(data)} bytes, at most 60 are shown")
if errors:
    sys.exit("\n".join(errors))

with open(output, "wb") as f:
    f.write(b"".join(d + b"\r\n" for d in encoded))
