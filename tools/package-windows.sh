#!/usr/bin/env bash
# Builds the Windows release package, dist/palette-gen-VERSION-windows-x64.zip, and prints its
# SHA-256. The same commit and the same toolchain packages give the same zip bytes, wherever and
# whenever it is built: all dates come from SOURCE_DATE_EPOCH, by default the commit's time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh g++-mingw-w64-x86-64-posix python3

version=$(sed -n 's/^project(palette_gen VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "CMakeLists.txt: no project(palette_gen VERSION …) line" >&2
  exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || {
    echo "not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH

cmake --preset package >/dev/null
cmake --build --preset package
stripped=build/package/stripped/palette-gen.exe
mkdir -p "$(dirname "$stripped")"
x86_64-w64-mingw32-strip --strip-all -o "$stripped" build/package/bin/palette-gen.exe

zip=dist/palette-gen-$version-windows-x64.zip
python3 tools/package-windows.py "$version" "$stripped" "$zip"
sha256sum "$zip"
