#!/usr/bin/env python3
"""What each part of a program costs: sums the sections that a GNU ld map file
(-Wl,-Map) places in the image, by the archive or object they come from.
Usage: size-breakdown.py MAP [TOP]   (TOP: how many parts to list, default 12)"""
import collections
import os
import re
import sys

# An input section: " .text  0x00401000  0x1a4 path/lib.a(member.o)"; long
# section names put the address, size and file on the next line.
ENTRY = re.compile(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
NAMED = re.compile(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
KEPT = (".text", ".data", ".rdata", ".bss", ".eh_frame", ".pdata", ".xdata", ".ctors", ".dtors", ".tls", ".CRT", ".rsrc")


def part_of(origin):
    archive = re.match(r"(.*?\.a)\((.*)\)$", origin)
    name = os.path.basename(archive.group(1) if archive else origin)
    return name


def main():
    path = sys.argv[1]
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    by_part = collections.Counter()
    members = collections.Counter()
    in_map = False
    pending = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                in_map = True
                continue
            if not in_map:
                continue
            if line.startswith("/DISCARD/"):
                break
            m = NAMED.match(line)
            if m:
                section, size, origin = m.group(1), int(m.group(2), 16), m.group(3)
            else:
                m = ENTRY.match(line)
                if pending and m:
                    section, size, origin = pending, int(m.group(1), 16), m.group(2)
                else:
                    pending = line.strip() if re.match(r"^ \.\S+\s*$", line) else None
                    continue
            pending = None
            if not section.startswith(KEPT) or section == ".bss" or section.startswith(".bss."):
                continue
            by_part[part_of(origin)] += size
            members[origin] += size
    total = sum(by_part.values())
    print(f"  {'part':<34} {'KB':>8}")
    for name, size in by_part.most_common(top):
        print(f"  {name:<34} {size / 1024:8.1f}")
    print(f"  {'(all parts, without .bss)':<34} {total / 1024:8.1f}")
    print("  largest members:")
    for name, size in members.most_common(top):
        print(f"    {os.path.basename(name):<60} {size / 1024:8.1f}")


main()
