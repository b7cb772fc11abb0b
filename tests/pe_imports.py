#!/usr/bin/env python3
"""Prints the functions a Windows program imports, directly and delay-loaded:
one "library function" line each (library in lower case; "#n" for an ordinal).
Usage: pe_imports.py PROGRAM.exe"""
import re
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    wide = magic == 0x20B
    image_base = struct.unpack_from("<Q" if wide else "<I", data, optional + (24 if wide else 28))[0]
    directories = optional + (112 if wide else 96)
    table = []
    for i in range(sections):
        size, address, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
        table.append((address, max(size, raw_size), raw))

    def offset(rva):
        for address, size, raw in table:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"{path}: address {rva:#x} outside every section")

    def text(rva):
        start = offset(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    def names(thunks, library):
        size, high = (8, 1 << 63) if wide else (4, 1 << 31)
        at = offset(thunks)
        while True:
            thunk = struct.unpack_from("<Q" if wide else "<I", data, at)[0]
            if thunk == 0:
                return
            print(f"{library} #{thunk & 0xFFFF}" if thunk & high else f"{library} {text((thunk & 0x7FFFFFFF) + 2)}")
            at += size

    imports, _ = struct.unpack_from("<II", data, directories + 8 * 1)
    at = offset(imports) if imports else None
    while at is not None:
        lookup, _, _, name, first = struct.unpack_from("<IIIII", data, at)
        if name == 0:
            break
        names(lookup or first, text(name).lower())
        at += 20

    # Delay-loaded libraries: the linker keeps their descriptors (attributes 1,
    # then the library name's relative address, module handle, address table,
    # name table) but leaves the delay-import directory empty, so they are
    # found by their library names.
    for match in re.finditer(rb"[A-Za-z0-9_.-]+\.[dD][lL][lL]\0", data):
        rva = next((address + match.start() - raw for address, size, raw in table
                    if raw <= match.start() < raw + size), None)
        if rva is None:
            continue
        for found in re.finditer(re.escape(struct.pack("<II", 1, rva)), data):
            lookup = struct.unpack_from("<I", data, found.start() + 16)[0]
            names(lookup, match.group()[:-1].decode("ascii").lower())

if __name__ == "__main__":
    main(sys.argv[1])
