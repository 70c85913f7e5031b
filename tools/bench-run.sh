#!/usr/bin/env bash
# Times the whole palette-gen run on a large synthetic input set (base stage of about 128 MB)
# against cp of the same base stage, alternating the two, and prints the medians, their ratio
# and the run's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-128}
runs=${2:-7}
bash tools/install-deps.sh time
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen make-examples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bin/make-examples "$work/in" --base-megabytes "$megabytes"
base="$work/in/翠ルーン聖堂-1(生成用).stg4_1010"
base_bytes=$(stat -c %s "$base")
program=$(pwd)/build/release/bin/palette-gen

seconds() { /usr/bin/time -f '%e %M' -o "$work/t" "$@"; cat "$work/t"; }
run_times=() cp_times=() peak=0
for i in $(seq "$runs"); do
  read -r t m < <(cd "$work/in" && seconds "$program")
  run_times+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
  read -r t _ < <(seconds cp "$base" "$work/copy")
  cp_times+=("$t")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run_median=$(median "${run_times[@]}")
cp_median=$(median "${cp_times[@]}")
awk -v r="$run_median" -v c="$cp_median" -v p="$peak" -v b="$base_bytes" 'BEGIN {
  printf "base stage: %.1f MB\n", b / 1048576
  printf "palette-gen run: median %.3f s\ncp of the base stage: median %.3f s\n", r, c
  if (c > 0) printf "ratio run / cp: %.2f (target at most 3)\n", r / c
  else print "ratio run / cp: cp took less than the timer shows (use a larger stage)"
  printf "peak memory of the run: %.1f MB (%.2f x base; target at most 3 x base + 50 MB = %.1f MB)\n",
         p / 1024, p / 1024 / (b / 1048576), 3 * b / 1048576 + 50
}'
