#!/usr/bin/env bash
# Checks the Windows release package as a user gets it: unpacks the zip and checks its layout
# and texts (the guides plain text, no Markdown, with the version and their sections, and none of
# the landing's mechanisms), what the .exe imports, that it is stripped and has no time stamp, its
# version resource and manifest;
# then runs the .exe under wine in a copy of サンプル/ and compares the generated stage with the
# one that the Linux build writes from the same inputs, byte for byte.
# usage: check-windows-package.sh dist/palette-gen-VERSION-windows-x64.zip LINUX_PALETTE_GEN
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 python3
zip=$(realpath "$1")
linux_program=$(realpath "$2")
version=$(basename "$zip" -windows-x64.zip)
version=${version#palette-gen-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== layout and texts of $(basename "$zip") =="
python3 - "$zip" "$version" "$work/unpacked" <<'PYTHON'
import pathlib, re, sys, zipfile
zip_path, version, out = sys.argv[1:]
top = f"palette-gen-{version}/"
texts = ["はじめにお読みください.txt", "README.txt", "LICENSE.txt"]
# Each guide's section headings, in order: 【…】 lines, and lines underlined with "=".
guides = {
    "はじめにお読みください.txt": (
        lambda line, below: line.startswith("【") and line.endswith("】"),
        ["【概要】", "【動作環境】", "【使い方】", "【困ったとき（メッセージの意味）】",
         "【アンインストール（フォルダーを削除するだけ）】", "【更新履歴】", "【免責】",
         "【ライセンス】"]),
    "README.txt": (
        lambda line, below: line and below == "=" * len(line),
        ["Overview", "Requirements", "Using it", "When something goes wrong (what the messages mean)",
         "Uninstalling (delete the folder)", "Changes", "Disclaimer", "License"]),
}
samples = sorted(p.name for p in pathlib.Path("examples").iterdir())
check_first = "確認だけする.bat"
expected = [top, top + "palette-gen.exe", top + check_first] + [top + t for t in texts]
expected += [top + "サンプル/"]
expected += [top + "サンプル/" + s for s in samples]
with zipfile.ZipFile(zip_path) as zf:
    names = zf.namelist()
    if names != expected:
        sys.exit(f"entries {names}\nexpected {expected}")
    for info in zf.infolist():
        if not info.filename.isascii() and not info.flag_bits & 0x800:
            sys.exit(f"{info.filename}: name not marked as UTF-8")
    for t in texts:
        data = zf.read(top + t)
        if not data.startswith(b"\xef\xbb\xbf") or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit(f"{t}: not UTF-8 with a byte-order mark and CR LF line ends")
        data.decode("utf-8")
    # The check-first batch file: ASCII with CR LF line ends, the program's check of what was
    # dropped onto it, then a pause (the program waits for no key when a batch file started it).
    batch = zf.read(top + check_first)
    if not batch.isascii() or batch.count(b"\n") != batch.count(b"\r\n"):
        sys.exit(f"{check_first}: not ASCII with CR LF line ends")
    if b'\r\n"%~dp0palette-gen.exe" --check %*\r\npause\r\n' not in batch:
        sys.exit(f"{check_first}: no check of what was dropped onto it, then a pause")
    for t in guides:
        if b"<!-- end of the user guide -->" in zf.read(top + t):
            sys.exit(f"{t} holds more than the user guide")
    # The guides are plain text: Notepad would show Markdown as it is. (A code fence is caught
    # as backticks.)
    markdown = {
        "a backtick": lambda line: "`" in line,
        "a table rule": lambda line: re.search(r"\|\s*:?-{3,}", line),
        "a heading mark": lambda line: re.match(r" {0,3}#", line),
        "a link": lambda line: "](" in line,
        "bold marks": lambda line: "**" in line,
    }
    # How the output lands is told in README.md alone: the guides say what a user needs.
    mechanisms = re.compile(r"renameat2|RENAME_|inode|copy_file_range|MoveFileEx|SIGXFSZ|nohup|"
                            r"ulimit|NFS|FUSE|標準出力|standard output|記述子|descriptor")
    for t, (heading, sections) in guides.items():
        lines = zf.read(top + t).decode("utf-8").removeprefix("\ufeff").split("\r\n")
        for number, line in enumerate(lines, 1):
            for what, found in markdown.items():
                if found(line):
                    sys.exit(f"{t}, line {number}: Markdown ({what}): {line}")
            if mechanisms.search(line):
                sys.exit(f"{t}, line {number}: a technical detail for README.md: {line}")
        if version not in lines[1]:
            sys.exit(f"{t}: no version {version} at the top")
        shown = [line for line, below in zip(lines, lines[1:]) if heading(line, below)]
        if shown != sections:
            sys.exit(f"{t}: sections {shown}\nexpected {sections}")
    zf.extractall(out)
print("\n".join(names))
PYTHON
folder=$work/unpacked/palette-gen-$version
diff -r examples "$folder/サンプル"

echo "== palette-gen.exe: system DLLs only, stripped, no time stamp, version resource, manifest =="
bash tools/check-imports.sh "$folder/palette-gen.exe"
if x86_64-w64-mingw32-objdump -h "$folder/palette-gen.exe" | grep -F '.debug'; then
  echo "palette-gen.exe carries debug sections" >&2
  exit 1
fi
python3 tools/check-exe.py "$folder/palette-gen.exe" "$version"

echo "== palette-gen.exe under wine writes what the Linux build writes =="
cp -r "$folder/サンプル" "$work/linux"
cp -r "$folder/サンプル" "$work/windows"
cp "$folder/palette-gen.exe" "$work/windows/"
(cd "$work/linux" && "$linux_program")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/wine
mkdir -p "$WINEPREFIX"
# Start the prefix with the standard streams away from the caller's, so that wine's helper
# processes hold none of its pipes.
wineserver -p
trap 'wineserver -k || true; rm -rf "$work"' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
(cd "$work/windows" && wine palette-gen.exe </dev/null)
windows_version=$(cd "$work/windows" && wine palette-gen.exe --version </dev/null)
linux_version=$("$linux_program" --version)
echo "linux: $linux_version; windows: $windows_version"
for shown in "$linux_version" "$windows_version"; do
  [[ "$shown" == *"$version"* ]] || { echo "--version does not show $version" >&2; exit 1; }
done
rm "$work/windows/palette-gen.exe"
# The record of what the run left holds the files' identities, which each system gives its own.
diff -r -x palette-gen.record "$work/linux" "$work/windows"
ls "$work/windows"
