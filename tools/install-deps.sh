#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root, or with sudo available).
# Where there is no apt-get or dpkg, it installs nothing: it checks for the commands and headers
# that the Debian packages stand for, and exits non-zero with a list of what is missing.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev zlib1g-dev "$@")

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  missing=()
  need_command() { command -v "$1" >/dev/null || missing+=("$2"); }
  compiler=${CXX:-$(command -v c++ || command -v g++ || command -v clang++ || true)}
  command -v "$compiler" >/dev/null 2>&1 || compiler=
  has_header() {
    printf '#include <%s>\n' "$1" | "$compiler" -x c++ -std=c++20 -fsyntax-only - 2>/dev/null
  }
  for p in "${packages[@]}"; do
    case $p in
      ninja-build) need_command ninja "ninja" ;;
      g++) [ -n "$compiler" ] || missing+=("a C++20 compiler (c++, g++ or clang++, or set CXX)") ;;
      clang) need_command clang++ "clang++" ;;
      clang-tidy) need_command clang-tidy "clang-tidy" ;;
      cppcheck) need_command cppcheck "cppcheck" ;;
      libgtest-dev | libbenchmark-dev)
        header=gtest/gtest.h what="GoogleTest"
        [ "$p" = libbenchmark-dev ] && header=benchmark/benchmark.h what="Google Benchmark"
        [ -z "$compiler" ] || has_header "$header" || missing+=("the $what headers (<$header>)") ;;
      zlib1g-dev) [ -z "$compiler" ] || has_header zlib.h || missing+=("the zlib headers (<zlib.h>)") ;;
      libz-mingw-w64-dev)
        [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] ||
          missing+=("zlib for MinGW-w64 (/usr/x86_64-w64-mingw32/lib/libz.a)") ;;
      g++-mingw-w64-x86-64-posix)
        need_command x86_64-w64-mingw32-g++-posix "MinGW-w64 (x86_64-w64-mingw32-g++-posix)" ;;
      wine64) ;;  # the same command as wine
      time) [ -x /usr/bin/time ] || missing+=("GNU time (/usr/bin/time)") ;;
      locales) need_command locale "locale" ;;
      cmake | wine | python3 | tmux) need_command "$p" "$p" ;;
      *) echo "install-deps.sh: cannot check for $p here; make sure it is installed" >&2 ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  echo "install-deps.sh: no apt-get here, and these are missing:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
