#!/usr/bin/env python3
"""Writes text/width_table.inc: the ranges of code points that a console shows wider or
narrower than one column, from Python's Unicode database (its unicodedata module):
East Asian wide and full-width (two columns), East Asian ambiguous (two columns where the
language is Japanese, else one), and combining marks, format characters and the like (none).

usage: python3 tools/make-width-table.py > text/width_table.inc
"""
import sys
import unicodedata


def kind(cp):
    c = chr(cp)
    category = unicodedata.category(c)
    if category in ("Mn", "Me", "Cf") or 0x1160 <= cp <= 0x11FF or cp == 0x200B:
        return "zero"
    width = unicodedata.east_asian_width(c)
    if width in ("W", "F"):
        return "wide"
    if width == "A":
        return "ambiguous"
    return None


def main():
    ranges = []
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        k = kind(cp)
        if k is None:
            continue
        if ranges and ranges[-1][2] == k and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp, k])
    out = sys.stdout
    out.write("// Written by tools/make-width-table.py from Unicode %s; do not edit.\n"
              % unicodedata.unidata_version)
    for first, last, k in ranges:
        out.write("{0x%04X, 0x%04X, Width::%s},\n" % (first, last, k))


main()
