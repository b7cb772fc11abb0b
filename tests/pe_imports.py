#!/usr/bin/env python3
"""Prints the functions a Windows program imports, directly and delay-loaded:
one "library function" line each (library in lower case; "#n" for an ordinal).
Usage: pe_imports.py PROGRAM.exe"""
import sys

from pe_file import PeFile

if __name__ == "__main__":
    for library, function in PeFile(sys.argv[1]).imports():
        print(library, function)
