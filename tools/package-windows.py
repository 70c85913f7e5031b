#!/usr/bin/env python3
"""Writes the Windows release zip: one folder palette-gen-VERSION/ with the .exe, the check-first
batch file, the user guides as Notepad-friendly text, the licenses and the example inputs in
サンプル/.

usage: package-windows.py VERSION EXE ZIP

Run from the source root. The zip's bytes depend only on its inputs and SOURCE_DATE_EPOCH:
entries in a fixed order, every time set to that date, fixed attributes.
"""
import os
import pathlib
import re
import sys
import time
import unicodedata
import zipfile

GUIDE_END = "<!-- end of the user guide -->"
# The batch file that a folder is dropped onto to check it first, and its name in the package.
CHECK_FIRST = pathlib.Path("program/check-first.bat")
CHECK_FIRST_NAME = "確認だけする.bat"
# Where Debian lists the licenses of the MinGW-w64 runtime and of winpthreads, which the .exe
# carries statically.
MINGW_COPYRIGHT = pathlib.Path("/usr/share/doc/mingw-w64-x86-64-dev/copyright")
# And of zlib, which the .exe carries statically to unpack workbooks (libz-mingw-w64-dev).
ZLIB_COPYRIGHT = pathlib.Path("/usr/share/doc/libz-mingw-w64-dev/copyright")

# How each guide writes what its Markdown marks, and where its changes come from.
GUIDES = {
    "ja": {
        "source": "README.ja.md",
        "version": "バージョン {}",
        "section": lambda title: ["【" + title + "】"],
        "subsection": lambda title: ["■" + title],
        "bullet": "・",
        "changes": "更新履歴",
        "changelog": "日本語",
        "unreleased": "開発中（未公開）",
        "dated": "{}（{}）",
    },
    "en": {
        "source": "README.md",
        "version": "Version {}",
        "section": lambda title: [title, "=" * width(title)],
        "subsection": lambda title: [title, "-" * width(title)],
        "bullet": "- ",
        "changes": "Changes",
        "changelog": "English",
        "unreleased": "Unreleased",
        "dated": "{} ({})",
    },
}
LINE_WIDTH = 78
# No line starts with a closing mark or ends with an opening one.
NO_LINE_START = set("、。，．・：；？！）」』】］〕〉》ー～…ぁぃぅぇぉっゃゅょァィゥェォッャュョ々)],.:;!?")
NO_LINE_END = set("（「『【［〔〈《([")


def notepad_text(text):
    """UTF-8 with a byte-order mark and CR LF line ends, so Notepad on any system shows it."""
    lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-8")


def batch_text(path):
    """A batch file as cmd reads it: ASCII (cmd reads it in the system's code page), no
    byte-order mark, CR LF line ends."""
    text = path.read_text(encoding="ascii")
    return ("\r\n".join(text.replace("\r\n", "\n").rstrip("\n").split("\n")) + "\r\n").encode("ascii")


def wide(c):
    return unicodedata.east_asian_width(c) in "WF"


def width(text):
    return sum(2 if wide(c) else 1 for c in text)


def inline(text):
    """The characters of a line of Markdown as plain text, each with whether it came from a code
    span: code spans lose their backticks, links keep their text (and an address of the web),
    bold marks and backslashes before punctuation go."""
    chars = []
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2 == 0:
            part = re.sub(r"\[([^\]]*)\]\((https?://[^)]*)\)", r"\1 (\2)", part)
            part = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", part)
            part = re.sub(r"\\([!-/:-@[-`{-~])", r"\1", part.replace("**", ""))
        chars += [(c, i % 2 == 1) for c in part]
    return chars


def wrap(text, first, rest):
    """Lines of at most LINE_WIDTH columns, the first after `first`, the others after `rest`.
    Lines break after a space, or beside a full-width character outside a code span (so a file
    name stays whole), but not before a closing mark nor after an opening one outside code, nor
    inside a name of the user interface in ［］; no last line holds one character alone."""
    chars = inline(text)
    pieces = [chars[0][0] if chars else ""]
    in_label = chars[0][0] == "［" if chars else False
    for (p, p_code), (c, c_code) in zip(chars, chars[1:]):
        after_space = p == " " and c != " "
        beside_wide = (wide(p) or wide(c)) and not (p_code and c_code) and " " not in (p, c)
        marks = (c in NO_LINE_START and not c_code) or (p in NO_LINE_END and not p_code)
        if (after_space or beside_wide) and not marks and not in_label:
            pieces.append("")
        pieces[-1] += c
        in_label = (in_label or c == "［") and c != "］"
    def filled(break_before):
        lines, line, empty, starts = [], first, True, [0]
        for i, piece in enumerate(pieces):
            if not empty and (width(line + piece.rstrip()) > LINE_WIDTH or i == break_before):
                lines.append(line.rstrip())
                line, empty = rest, True
                starts.append(i)
            line += piece
            empty = False
        return lines + [line.rstrip()], starts

    lines, starts = filled(None)
    # A last line of one character and its marks (「す。」) takes the two before it along.
    last = pieces[starts[-1]:] if len(starts) > 1 else []
    if (len(last) == 1 and wide(last[0][0]) and all(c in NO_LINE_START for c in last[0][1:])
            and starts[-1] - starts[-2] >= 3):
        lines, _ = filled(starts[-1] - 2)
    return lines


def joined(lines):
    """The lines of a paragraph as one: a space between them, none between two full-width
    characters."""
    text = lines[0]
    for line in lines[1:]:
        text += ("" if wide(text[-1]) and wide(line[0]) else " ") + line
    return text


def starts_block(line):
    return re.match(r" *(- |\d+\. |\||```|#|>)", line) is not None


def plain_text(markdown, guide, version):
    """The guide's Markdown as plain text for Notepad: the title and the version; headings as
    the guide writes them; paragraphs and list items wrapped; a table row as an entry whose
    first cell is the item and whose other cells stand indented under it (the header row goes);
    code blocks and quotes indented. Indentation stays as the source has it."""
    out = []

    def blank():
        if out and out[-1]:
            out.append("")

    lines = markdown.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        text = line.strip()
        indent = " " * (len(line) - len(line.lstrip(" ")))
        heading = re.match(r"(#+) (.*)", line)
        if not text:
            blank()
            i += 1
        elif text.startswith("```"):
            i += 1
            while not lines[i].strip().startswith("```"):
                out.append((indent + "    " + lines[i][len(indent):]).rstrip())
                i += 1
            i += 1
        elif heading:
            level, title = len(heading.group(1)), "".join(c for c, _ in inline(heading.group(2)))
            if level == 1:
                out += [title, guide["version"].format(version)]
            else:
                blank()
                out += guide["section" if level == 2 else "subsection"](title)
            out.append("")
            i += 1
        elif text.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = re.split(r"(?<!\\)\|", lines[i].strip())[1:-1]
                rows.append([c.strip() for c in cells])
                i += 1
            for row in rows[2:]:
                out += wrap(row[0], indent + guide["bullet"], indent + "  ")
                for cell in row[1:]:
                    out += wrap(cell, indent + "    ", indent + "    ")
        elif text.startswith(">"):
            quote = []
            while i < len(lines) and lines[i].strip().startswith(">"):
                quote.append(lines[i].strip().lstrip("> "))
                i += 1
            out += wrap(joined(quote), indent + "    ", indent + "    ")
        else:
            marker = re.match(r"(- |\d+\. )?", text).group(0)
            paragraph = [text[len(marker):]]
            i += 1
            while i < len(lines) and lines[i].strip() and not starts_block(lines[i]):
                paragraph.append(lines[i].strip())
                i += 1
            first = indent + (guide["bullet"] if marker == "- " else marker)
            out += wrap(joined(paragraph), first, indent + " " * len(marker))
    return "\n".join(out).strip("\n") + "\n"


def changes(changelog, guide):
    """The changes of each version in CHANGELOG.md, in the guide's language, as Markdown."""
    versions = re.split(r"^## ", changelog, flags=re.M)[1:]
    if not versions:
        sys.exit("CHANGELOG.md lists no version")
    markdown = []
    for entry in versions:
        heading, _, body = entry.partition("\n")
        dated = re.fullmatch(r"(\d+\.\d+\.\d+) - (\d{4}-\d\d-\d\d)", heading)
        if heading != "Unreleased" and not dated:
            sys.exit(f"CHANGELOG.md: '## {heading}' is neither '## Unreleased' nor '## X.Y.Z - DATE'")
        parts = re.split(r"^### (.*)\n", body, flags=re.M)
        languages = dict(zip(parts[1::2], parts[2::2]))
        if parts[0].strip() or sorted(languages) != sorted(g["changelog"] for g in GUIDES.values()):
            sys.exit(f"CHANGELOG.md: '## {heading}' needs its entries under "
                     "'### 日本語' and '### English', and nothing else")
        if not dated:
            if "".join(languages.values()).strip():
                sys.exit("CHANGELOG.md: '## Unreleased' holds entries: a package names and dates "
                         "its version ('## X.Y.Z - DATE', the version as in CMakeLists.txt)")
            continue  # nothing unreleased yet
        title = guide["dated"].format(*dated.groups()) if dated else guide["unreleased"]
        markdown.append(f"### {title}\n\n{languages[guide['changelog']].strip()}\n")
    return "\n".join(markdown)


def guide_text(language, version):
    """A guide: its README's user guide as plain text, its changes section from CHANGELOG.md."""
    guide = GUIDES[language]
    readme = pathlib.Path(guide["source"]).read_text(encoding="utf-8")
    changelog = pathlib.Path("CHANGELOG.md").read_text(encoding="utf-8")
    if GUIDE_END not in readme:
        sys.exit(f"{guide['source']} has no line {GUIDE_END}")
    if not re.search(rf"^## {re.escape(version)} - ", changelog, flags=re.M):
        sys.exit(f"CHANGELOG.md has no entry for version {version}")
    markdown = readme[: readme.index(GUIDE_END)]
    # The section's own text (a pointer to CHANGELOG.md) gives way to the changes themselves.
    heading = f"\n## {guide['changes']}\n"
    if heading not in markdown:
        sys.exit(f"{guide['source']} has no section '## {guide['changes']}'")
    before, _, after = markdown.partition(heading)
    after = after[after.find("\n## ") :] if "\n## " in after else ""
    markdown = before + heading + "\n" + changes(changelog, guide) + after
    return plain_text(markdown, guide, version)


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


def zlib_notice():
    """zlib's copyright paragraph (its own sources, not the contributions it ships beside them)
    and the text of its license."""
    paragraphs = dep5_paragraphs(ZLIB_COPYRIGHT.read_text(encoding="utf-8"))
    own = [block for fields, block in paragraphs if fields.get("Files") == "*"]
    license_texts = [block for fields, block in paragraphs
                     if "Files" not in fields and fields.get("License", "").startswith("Zlib")]
    if len(own) != 1 or len(license_texts) != 1:
        sys.exit(f"{ZLIB_COPYRIGHT}: no single paragraph for zlib's files and its license")
    return own[0] + "\n\n" + license_texts[0]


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

palette-gen.exe is also linked statically with zlib (https://zlib.net/), with which it unpacks
the workbooks it reads. Its copyright notice and license follow, as the Debian package that
provided it lists them.

{zlib_notice()}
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
        (top + CHECK_FIRST_NAME, batch_text(CHECK_FIRST)),
        (top + "はじめにお読みください.txt", notepad_text(guide_text("ja", version))),
        (top + "README.txt", notepad_text(guide_text("en", version))),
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
