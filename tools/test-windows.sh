#!/usr/bin/env bash
# Cross-builds palette-gen.exe and the tests with MinGW-w64, checks that the .exe needs no DLL
# beside it, runs the whole test suite under wine twice: with a Japanese system code page and
# user language (LANG=ja_JP.UTF-8: 932) and with a Western one (LANG=C.UTF-8: 1252), then the
# window a user sees, in tmux (tools/test-window.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 locales tmux
if ! locale -a | grep -qi '^ja_JP.utf8$'; then
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

cmake --preset mingw >/dev/null
cmake --build --preset mingw

echo "== palette-gen.exe imports only system DLLs =="
bash tools/check-imports.sh build/mingw/bin/palette-gen.exe

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for lang in ja_JP.UTF-8 C.UTF-8; do
  echo "== tests under wine with LANG=$lang =="
  prefix=$(mktemp -d)
  export WINEPREFIX="$prefix/wine" LANG="$lang"
  mkdir -p "$WINEPREFIX"
  # Create the prefix and start wine's server first, with the standard streams away from ctest,
  # so that wine's helper processes do not hold ctest's pipes.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  status=0
  # Now and then wine ends a program it starts at once, with no output (seen once in many runs,
  # on the first test of a fresh prefix): a test that fails runs once more, and fails only when
  # it fails twice.
  ctest --preset mingw --repeat until-pass:2 || status=$?
  wineserver -k || true
  rm -rf "$prefix"
  [ $status -eq 0 ] || exit $status
done

echo "== the window under wine: double-clicked, from cmd, dropped onto =="
bash tools/test-window.sh build/mingw/bin/palette-gen.exe
