#!/usr/bin/env bash
# Builds the Windows release package, dist/palette-gen-VERSION-windows-x64.zip, and prints its
# SHA-256. The same commit and the same toolchain packages give the same zip bytes, wherever and
# whenever it is built: all dates come from SOURCE_DATE_EPOCH, by default the commit's time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev python3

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

# A fresh configuration, so that the preset's flags (stripped when linked, for no strip run
# afterwards would stamp the PE header with a time) hold even in an older build folder.
cmake --preset package --fresh >/dev/null
cmake --build --preset package

zip=dist/palette-gen-$version-windows-x64.zip
python3 tools/package-windows.py "$version" build/package/bin/palette-gen.exe "$zip"
sha256sum "$zip"
