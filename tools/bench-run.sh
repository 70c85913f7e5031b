#!/usr/bin/env bash
# Times whole palette-gen runs on five synthetic input sets made by the builder, each against cp
# of its base stage or of its output, alternating the two, and prints for each the medians, their
# ratio and the run's peak memory beside the targets.
#   bash tools/bench-run.sh [MB] [RUNS]
# MB sizes the spread and palette-heavy base stages (default 100); the other shapes scale with it
# (at 100: a 512 KB default template, a million uncovered commands, 200,000 flows).
# Every timed run finds an output already there: in the shapes marked "different" its last byte
# is changed before each run, so that the run compares all of it, keeps it as the backup and
# replaces it; in the others it holds the bytes the run makes, which the run compares and leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-100}
runs=${2:-9}
bash tools/install-deps.sh time
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen make-examples --parallel 6 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$(pwd)/build/release/bin/palette-gen
base_name='翠ルーン聖堂-1(生成用).stg4_1010'
output_name='翠ルーン聖堂-1(生成結果).stg4_1010'
template_name='デフォルト.cha'
backup_name='翠ルーン聖堂-1(前回の生成結果).stg4_1010'

# n scaled by MB / 100, at least 1.
scaled() { echo $(((${1} * megabytes + 99) / 100)); }
# Runs a command with its output discarded; prints its wall-clock seconds, peak memory (KB) and
# exit status. Everything is synced first, so that the file a run or a cp replaces is on disk, as
# an earlier output is: ext4 forces a file renamed over another to disk, and freeing a file on
# disk costs more than freeing one still in memory, which would favour cp's target over the run's.
timed() {
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M %x' -o "$work/memory" "$@" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/memory")" \
    'BEGIN { printf "%.4f %s\n", e - s, m }'
}
# Changes the last byte of a file in place.
spoil() {
  local size last
  size=$(stat -c %s "$1")
  last=$(tail -c 1 "$1" | od -An -tu1 | tr -d ' ')
  printf "\\$(printf %03o $(((last + 1) % 256)))" |
    dd of="$1" bs=1 seek=$((size - 1)) conv=notrunc status=none
}
fail() {
  echo "bench-run.sh: $*" >&2
  exit 1
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mb() { stat -c %s "$1" | awk '{printf "%.1f", $1 / 1048576}'; }

echo "| shape | base | existing output | run (median of $runs) | cp | run / cp (target) |" \
  "peak memory (target) |"
echo "|---|---|---|---|---|---|---|"
# NAME OPTION SIZE EXISTING COPIED RATIO_TARGET MEMORY_TARGET. EXISTING is same or different;
# COPIED is base or output. MEMORY_TARGET is "B T M" for B × base + T × default template + M MB;
# "-" is no target.
measure() {
  local name=$1 option=$2 size=$3 existing=$4 copied=$5 ratio_target=$6 memory_target=$7
  local in="$work/$name"
  build/release/bin/make-examples "$in" "$option" "$size"
  (cd "$in" && "$program" >/dev/null 2>&1) || fail "$name: the first run failed"
  local output="$in/$output_name"
  cp "$output" "$work/expected"
  local source="$in/$base_name"
  [ "$copied" = output ] && source=$output
  local run_times=() cp_times=() peak=0 t m status
  for _ in $(seq "$runs"); do
    [ "$existing" = different ] && spoil "$output"
    read -r t m status < <(cd "$in" && timed "$program")
    [ "$status" = 0 ] || fail "$name: a run ended with status $status"
    run_times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
    read -r t _ < <(timed cp "$source" "$work/copy")
    cp_times+=("$t")
  done
  cmp -s "$output" "$work/expected" || fail "$name: the output is not the first run's"
  if [ "$existing" = different ]; then
    # The backup is the last spoilt output: the same bytes but the last.
    [ "$(cmp "$in/$backup_name" "$output" 2>/dev/null | sed 's/.* byte \([0-9]*\),.*/\1/')" = \
      "$(stat -c %s "$output")" ] || fail "$name: the replaced output was not kept as the backup"
  else
    [ ! -e "$in/$backup_name" ] || fail "$name: an unchanged output was replaced"
  fi
  awk -v name="$name" -v r="$(median "${run_times[@]}")" -v c="$(median "${cp_times[@]}")" \
    -v existing="$existing" -v copied="$copied" -v copied_mb="$(mb "$source")" \
    -v base="$(mb "$in/$base_name")" \
    -v template="$(mb "$in/$template_name")" -v peak="$peak" -v rt="$ratio_target" \
    -v mt="$memory_target" 'BEGIN {
    ratio = c > 0 ? sprintf("%.2f", r / c) : "cp below the timer"
    target = "-"
    if (mt != "-") {
      split(mt, k, " ")
      target = sprintf("%.0f MB", k[1] * base + k[2] * template + k[3])
    }
    printf "| %s | %s MB | %s | %.3f s | %.3f s (%s, %s MB) | %s (%s) | %.1f MB (%s) |\n", name, \
      base, existing, r, c, copied, copied_mb, ratio, rt, peak / 1024, target
  }'
}
measure spread --spread "$megabytes" different base "≤ 1.3" "1.3 0 30"
measure palette-heavy --palette "$megabytes" different base "≤ 1.3" "1.3 0 30"
measure default-template --default-template "$(scaled 512)" different output "≤ 1.2" "1.3 8 40"
measure uncovered --uncovered "$(scaled 1000000)" same base "≤ 1.6" "1.3 0 40"
measure long-progress --long-progress "$(scaled 200000)" different output "≤ 1.6" "1.3 0 40"

# The sample folder, a run of about half a megabyte, against cp of its output: with an output
# that differs in its last byte (replaced) and with the same output (left as it was).
bash tools/install-deps.sh hyperfine
sample="$work/sample"
cp -r examples "$sample"
(cd "$sample" && "$program" >/dev/null 2>&1) || fail "sample: the first run failed"
cp "$sample/$output_name" "$work/sample-output"
{
  declare -f spoil
  printf 'spoil %q\n' "$sample/$output_name"
} > "$work/spoil.sh"
echo
echo "| the sample folder ($(mb "$sample/$output_name") MB out) | run (median) | cp of the output | run / cp (target) |"
echo "|---|---|---|---|"
for existing in different same; do
  prepare=true
  [ "$existing" = different ] && prepare="bash $work/spoil.sh"
  (cd "$sample" && hyperfine -N -w 10 -r "$((runs * 10))" --export-json "$work/sample.json" \
    --prepare "$prepare" "$program" --prepare true "cp $work/sample-output $work/sample-copy" \
    >/dev/null 2>&1) || fail "sample: hyperfine failed"
  python3 - "$work/sample.json" "$existing" <<'PYTHON'
import json, statistics, sys
run, copy = (statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"])
print("| output %s | %.2f ms | %.2f ms | %.2f (≤ 2) |" % (sys.argv[2], run * 1e3, copy * 1e3, run / copy))
PYTHON
done
echo
echo "machine: $(nproc) cores," \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1); files in" \
  "$(dirname "$work") on $(df -T "$work" | awk 'NR == 2 {print $2}')"
