#!/usr/bin/env python3
"""Writes a benchmark payload: FILES files of MEGABYTES in total, spread over
FOLDERS folders below ROOT; even files are text made of words, odd files noise,
sizes vary by +-50 %. The same arguments always give the same bytes.
Usage: make_payload.py ROOT MEGABYTES [FILES [FOLDERS]]"""
import os
import random
import sys

root, megabytes = sys.argv[1], int(sys.argv[2])
files = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
folders = int(sys.argv[4]) if len(sys.argv) > 4 else 10
average = megabytes * 1000000 // files
words = b"Archiv Datei Ordner install Setup Fenster und der die das Block zlib 1024 Kestrel = \r\n".split(b" ")
rng = random.Random(2463534242)
for i in range(files):
    folder = os.path.join(root, "ordner%d" % (i % folders))
    os.makedirs(folder, exist_ok=True)
    size = average // 2 + rng.randrange(average)
    if i % 2 == 0:
        data = b" ".join(rng.choices(words, k=size // 5 + 1))[:size]
        name = "datei%d.txt" % i
    else:
        data = rng.randbytes(size)
        name = "datei%d.bin" % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
