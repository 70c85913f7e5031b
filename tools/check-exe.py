#!/usr/bin/env python3
"""Checks palette-gen.exe as Windows reads it: no time in the PE header, the version
information (numbers, product name, description, copyright) and the application manifest.

usage: check-exe.py EXE VERSION
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION, RT_MANIFEST = 16, 24
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resources(exe):
    """{type id: data} of the first name and language of each type in the PE's resource tree."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe : pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    sections, time_stamp, optional_size = struct.unpack_from("<HI8xH", exe, pe + 6)
    if time_stamp != 0:
        sys.exit(f"the PE header holds a time stamp ({time_stamp})")
    optional = pe + 24
    if struct.unpack_from("<H", exe, optional)[0] != 0x20B:
        sys.exit("not a 64-bit PE file")
    rsrc_rva = struct.unpack_from("<I", exe, optional + 112 + 2 * 8)[0]  # data directory 2
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            size, start, _, raw = struct.unpack_from("<IIII", exe, table + 40 * i + 8)
            if start <= rva < start + size:
                return rva - start + raw
        sys.exit(f"RVA {rva:#x} is in no section")

    root = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", exe, root + directory + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", exe, root + directory + 16 + 8 * i)

    found = {}
    for type_id, type_dir in entries(0):
        _, name_dir = next(entries(type_dir & 0x7FFFFFFF))
        _, data_entry = next(entries(name_dir & 0x7FFFFFFF))
        rva, size = struct.unpack_from("<II", exe, root + data_entry)
        found[type_id] = exe[offset(rva) : offset(rva) + size]
    return found


def version_block(data, at=0):
    """One node of the version information tree: (key, value bytes, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    key_end = data.index(b"\0\0", at + 6)
    while (key_end - at) % 2:  # a UTF-16 terminator starts at an even place
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[at + 6 : key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at : value_at + value_size]
    children, child = [], (value_at + value_size + 3) & ~3
    while child < at + length:
        children.append(version_block(data, child))
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, children


def check_version(data, version):
    key, fixed, children = version_block(data)
    if key != "VS_VERSION_INFO":
        sys.exit(f"version resource starts with {key!r}")
    signature, _, ms, ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    numbers = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    expected = [int(n) for n in version.split(".")] + [0]
    if signature != 0xFEEF04BD or numbers != expected or (product_ms, product_ls) != (ms, ls):
        sys.exit(f"file version {numbers}, expected {expected}")
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, values in tables:
                for k, v, _ in values:
                    strings[k] = v.decode("utf-16-le").rstrip("\0")
    wanted = {"ProductName": "palette-gen", "FileVersion": version, "ProductVersion": version}
    for k, v in wanted.items():
        if strings.get(k) != v:
            sys.exit(f"version resource: {k} is {strings.get(k)!r}, expected {v!r}")
    if not strings.get("FileDescription"):
        sys.exit("version resource: no FileDescription")
    if "the palette-gen authors" not in strings.get("LegalCopyright", ""):
        sys.exit(f"version resource: LegalCopyright is {strings.get('LegalCopyright')!r}")
    print("version resource:", ", ".join(f"{k}={v}" for k, v in sorted(strings.items())))


def check_manifest(data):
    root = ET.fromstring(data)
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    systems = [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")]
    long_paths = [e.text for e in root.iter() if e.tag.endswith("}longPathAware")]
    code_pages = [e.text for e in root.iter() if e.tag.endswith("}activeCodePage")]
    if levels != ["asInvoker"] or systems != [WINDOWS_10_AND_11] or long_paths != ["true"]:
        sys.exit(f"manifest: level {levels}, supportedOS {systems}, longPathAware {long_paths}")
    if code_pages:
        sys.exit(f"manifest: sets the active code page {code_pages}")
    print("manifest: asInvoker, Windows 10 and 11, longPathAware")


def main():
    exe_path, version = sys.argv[1:]
    with open(exe_path, "rb") as f:
        found = resources(f.read())
    for type_id, what in ((RT_VERSION, "version resource"), (RT_MANIFEST, "manifest")):
        if type_id not in found:
            sys.exit(f"{exe_path}: no {what}")
    check_version(found[RT_VERSION], version)
    check_manifest(found[RT_MANIFEST])


if __name__ == "__main__":
    main()
