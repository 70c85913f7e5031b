#!/usr/bin/env python3
"""Writes the Windows release zip: one folder palette-gen-VERSION/ with the .exe, the user
guides as Notepad-friendly text, the licenses and the example inputs in サンプル/.

usage: package-windows.py VERSION EXE ZIP

Run from the source root. The zip's bytes depend only on its inputs and SOURCE_DATE_EPOCH:
entries in a fixed order, every time set to that date, fixed attributes.
"""
import os
import pathlib
import sys
import time
import zipfile

GUIDE_END = "<!-- end of the user guide -->"
# Where Debian lists the licenses of the MinGW-w64 runtime and of winpthreads, which the .exe
# carries statically.
MINGW_COPYRIGHT = pathlib.Path("/usr/share/doc/mingw-w64-x86-64-dev/copyright")


def notepad_text(text):
    """UTF-8 with a byte-order mark and CR LF line ends, so Notepad on any system shows it."""
    lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-8")


def english_guide(readme):
    if GUIDE_END not in readme:
        sys.exit(f"README.md has no line {GUIDE_END}")
    return readme[: readme.index(GUIDE_END)]


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable Debian copyright file, each as (fields, text)."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        block = block.strip("\n")
        if not block:
            continue
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append((fields, block))
    return paragraphs


def linked_statically(pattern):
    """Source files whose code can end up in the .exe: the C runtime and winpthreads, without
    the profiling runtime (only with -pg) and the winpthreads tests."""
    if pattern == "*":
        return True
    if pattern.startswith("mingw-w64-crt/"):
        return not pattern.startswith("mingw-w64-crt/profile/")
    if pattern.startswith("mingw-w64-libraries/winpthreads/"):
        return not pattern.startswith("mingw-w64-libraries/winpthreads/tests_pthread/")
    return False


def mingw_notices():
    """The copyright paragraphs of the runtime and winpthreads, then the texts of the licenses
    they name without quoting them."""
    paragraphs = dep5_paragraphs(MINGW_COPYRIGHT.read_text(encoding="utf-8"))
    licenses = {
        f["License"].split("\n")[0]: block
        for f, block in paragraphs
        if "Files" not in f and "License" in f
    }
    chosen, named = [], []
    for fields, block in paragraphs:
        if "Files" in fields and any(map(linked_statically, fields["Files"].split())):
            chosen.append(block)
            if "\n" not in fields["License"]:  # a name only: its text is a paragraph of its own
                named += [n for n in fields["License"].split(" and ") if n not in named]
    missing = [n for n in named if n not in licenses]
    if missing:
        sys.exit(f"{MINGW_COPYRIGHT}: no text for the licenses {missing}")
    return "\n\n".join(chosen + [licenses[n] for n in named])


def license_text():
    return f"""palette-gen
===========

{pathlib.Path("LICENSE").read_text(encoding="utf-8").strip()}


Software that palette-gen.exe carries
=====================================

palette-gen.exe is linked statically with the runtime of the C and C++ compiler it was
built with, MinGW-w64 GCC:

- The GCC runtime libraries (libstdc++, libgcc) are covered by the GCC Runtime Library
  Exception, version 3.1, which permits distributing a program built with them under terms
  of the program's choice.
- The MinGW-w64 runtime (mingw-w64-crt) and winpthreads come from the mingw-w64 project
  (https://www.mingw-w64.org/). Their copyright notices and licenses follow, as the Debian
  package that provided them lists them (file paths are those of the mingw-w64 sources).

{mingw_notices()}
"""


def main():
    version, exe, out = sys.argv[1:]
    top = f"palette-gen-{version}/"
    samples = sorted(pathlib.Path("examples").iterdir())
    if len(samples) != 8:
        sys.exit(f"examples/ holds {len(samples)} files, not the eight inputs")
    entries = [
        (top, None),
        (top + "palette-gen.exe", pathlib.Path(exe).read_bytes()),
        (top + "はじめにお読みください.txt",
         notepad_text(pathlib.Path("README.ja.md").read_text(encoding="utf-8"))),
        (top + "README.txt",
         notepad_text(english_guide(pathlib.Path("README.md").read_text(encoding="utf-8")))),
        (top + "LICENSE.txt", notepad_text(license_text())),
        (top + "サンプル/", None),
    ] + [(top + "サンプル/" + p.name, p.read_bytes()) for p in samples]

    # The zip format cannot hold dates before 1980; its times have no zone and are read as local.
    date_time = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    pathlib.Path(out).parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(out, "w") as zf:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the modes below are what unzip applies
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10  # folder
                zf.writestr(info, b"")
            else:
                mode = 0o100755 if name.endswith(".exe") else 0o100644
                info.external_attr = mode << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                zf.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
