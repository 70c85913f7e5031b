#!/usr/bin/env bash
# Times whole palette-gen runs on five synthetic input sets made by the builder, each against cp
# of its base stage or of its output, alternating the two, and prints for each the medians, their
# ratio and the run's peak memory beside the targets.
#   bash tools/bench-run.sh [MB] [RUNS]
# MB sizes the spread and palette-heavy base stages (default 100); the other shapes scale with it
# (at 100: a 512 KB default template, a million uncovered commands, 200,000 flows).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-100}
runs=${2:-9}
bash tools/install-deps.sh time
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen make-examples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$(pwd)/build/release/bin/palette-gen
base_name='翠ルーン聖堂-1(生成用).stg4_1010'
output_name='翠ルーン聖堂-1(生成結果).stg4_1010'
template_name='デフォルト.cha'

# n scaled by MB / 100, at least 1.
scaled() { echo $(((${1} * megabytes + 99) / 100)); }
# Runs a command with its output discarded; prints its wall-clock seconds and peak memory (KB).
# Everything is synced first, so that the file a run or a cp replaces is on disk, as an earlier
# output is: ext4 forces a file renamed over another to disk, and freeing a file on disk costs
# more than freeing one still in memory, which would favour cp's target over the run's.
timed() {
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/memory" "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(cat "$work/memory")" 'BEGIN { printf "%.4f %d\n", e - s, m }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mb() { stat -c %s "$1" | awk '{printf "%.1f", $1 / 1048576}'; }

echo "| shape | base | run (median of $runs) | cp | run / cp (target) | peak memory (target) |"
echo "|---|---|---|---|---|---|"
# NAME OPTION SIZE COPIED RATIO_TARGET MEMORY_TARGET. COPIED is base or output. MEMORY_TARGET is
# "B T M" for B × base + T × default template + M MB; "-" is no target.
measure() {
  local name=$1 option=$2 size=$3 copied=$4 ratio_target=$5 memory_target=$6
  local in="$work/$name"
  build/release/bin/make-examples "$in" "$option" "$size"
  (cd "$in" && "$program" >/dev/null)  # the output that every timed run replaces
  local source="$in/$base_name"
  [ "$copied" = output ] && source="$in/$output_name"
  local run_times=() cp_times=() peak=0 t m
  for _ in $(seq "$runs"); do
    read -r t m < <(cd "$in" && timed "$program")
    run_times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
    read -r t _ < <(timed cp "$source" "$work/copy")
    cp_times+=("$t")
  done
  awk -v name="$name" -v r="$(median "${run_times[@]}")" -v c="$(median "${cp_times[@]}")" \
    -v copied="$copied" -v copied_mb="$(mb "$source")" -v base="$(mb "$in/$base_name")" \
    -v template="$(mb "$in/$template_name")" -v peak="$peak" -v rt="$ratio_target" \
    -v mt="$memory_target" 'BEGIN {
    ratio = c > 0 ? sprintf("%.2f", r / c) : "cp below the timer"
    target = "-"
    if (mt != "-") {
      split(mt, k, " ")
      target = sprintf("%.0f MB", k[1] * base + k[2] * template + k[3])
    }
    printf "| %s | %s MB | %.3f s | %.3f s (%s, %s MB) | %s (%s) | %.1f MB (%s) |\n", name, base, \
      r, c, copied, copied_mb, ratio, rt, peak / 1024, target
  }'
}
measure spread --spread "$megabytes" base "≤ 2" "1.3 0 30"
measure palette-heavy --palette "$megabytes" base "≤ 2" -
measure default-template --default-template "$(scaled 512)" output "≤ 2.5" "1.3 8 40"
measure uncovered --uncovered "$(scaled 1000000)" base - "1.3 0 40"
measure long-progress --long-progress "$(scaled 200000)" output "≤ 3" -
echo
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
