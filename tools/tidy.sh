#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy), then cppcheck, over the product's code: the .cpp
# files of formats/, text/, workbook/, table/, platform/, generator/ and program/ that a build
# compiles, and the product headers they include. Two passes: the Linux build (the clang preset's
# compile database) and the Windows build (the mingw preset's, parsed as MinGW-w64 code against
# MinGW's own libstdc++ headers; cppcheck with Windows' defines). Prints every note and exits
# non-zero if there is any.
#   bash tools/tidy.sh                   both passes, as CI runs them
#   bash tools/tidy.sh linux|windows     one of them
set -euo pipefail
cd "$(dirname "$0")/.."
passes=("$@")
[ $# -gt 0 ] || passes=(linux windows)
for pass in "${passes[@]}"; do
  case $pass in
    linux | windows) ;;
    *) echo "usage: bash tools/tidy.sh [linux|windows]" >&2; exit 2 ;;
  esac
done
bash tools/install-deps.sh clang clang-tidy cppcheck g++-mingw-w64-x86-64-posix libz-mingw-w64-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product's .cpp files in a build's compile database, as the database names them.
product_files() {
  local build=$1 root
  root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    while IFS= read -r file; do
      case ${file#"$root"/} in
        formats/*.cpp | text/*.cpp | workbook/*.cpp | table/*.cpp | platform/*.cpp | generator/*.cpp | \
          program/*.cpp)
          [[ ${file#"$root"/} == */*/* ]] || printf '%s\n' "$file" ;;
      esac
    done | sort -u
}

# Runs clang-tidy on each product file of a build, six at a time, with one output file each so
# that the notes of one file stay together, then prints them.
run_pass() {
  local pass=$1 build=$2
  shift 2
  mkdir -p "$work/$pass"
  product_files "$build" > "$work/$pass.files"
  [ -s "$work/$pass.files" ] || { echo "tidy.sh: no product files in $build" >&2; return 1; }
  local status=0
  xargs -d '\n' -P 6 -I{} sh -c \
    'out="$1/$(printf %s "$2" | tr / _).log"; shift; clang-tidy --quiet "$@" > "$out" 2>&1' \
    sh "$work/$pass" {} -p "$build" --warnings-as-errors='*' "$@" < "$work/$pass.files" ||
    status=$?
  local log notes
  for log in "$work/$pass"/*.log; do
    # Less clang-tidy's counts of what it found, most of it outside the product and not shown.
    notes=$(grep -v -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? treated as errors$' \
      -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' "$log" || true)
    [ -z "$notes" ] || printf '%s\n' "$notes"
  done > "$work/$pass.notes"
  cat "$work/$pass.notes"
  local count
  count=$(wc -l < "$work/$pass.files")
  if [ $status -eq 0 ]; then
    echo "$pass: $count files, no notes"
  else
    echo "$pass: $count files, and these notes on them (each once):"
    grep -E '^[^ ].*: (warning|error): ' "$work/$pass.notes" | sort -u || true
  fi
  return $status
}

# cppcheck over the files of the same build, as that build's system defines them: warnings,
# performance and portability; any finding fails.
run_cppcheck() {
  local pass=$1 build=$2 defines=()
  [ "$pass" = windows ] && defines=(-D_WIN32 -DUNICODE -D_UNICODE)
  product_files "$build" > "$work/$pass.cppcheck.files"
  xargs -d '\n' cppcheck --std=c++20 --language=c++ -I. "${defines[@]}" --quiet \
    --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
    < "$work/$pass.cppcheck.files" && echo "$pass: cppcheck has no finding"
}

failed=()
for pass in "${passes[@]}"; do
  echo "-- clang-tidy and cppcheck, $pass build --"
  if [ "$pass" = linux ]; then
    cmake --preset clang >/dev/null
    run_pass linux build/clang || failed+=(linux)
    run_cppcheck linux build/clang || failed+=("linux, cppcheck")
  else
    cmake --preset mingw >/dev/null
    # MinGW's libstdc++ headers in place of the host's, as the cross compiler searches them.
    extra=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++
           --extra-arg=-Wno-unknown-warning-option)
    while IFS= read -r dir; do
      extra+=("--extra-arg=-isystem$dir")
    done < <(x86_64-w64-mingw32-g++-posix -v -x c++ -E - < /dev/null 2>&1 |
               sed -n '/^#include <\.\.\.> search starts here:$/,/^End of search list\.$/p' |
               sed -n 's/^ *\(.*\/include\/c++.*\)$/\1/p')
    [ ${#extra[@]} -gt 3 ] || { echo "tidy.sh: MinGW's libstdc++ headers not found" >&2; exit 1; }
    run_pass windows build/mingw "${extra[@]}" || failed+=(windows)
    run_cppcheck windows build/mingw || failed+=("windows, cppcheck")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tidy.sh: clang-tidy or cppcheck has notes on the product's code (${failed[*]} build)" >&2
  exit 1
fi
