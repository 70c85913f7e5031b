#!/usr/bin/env bash
# Times whole palette-gen runs (the release build) on synthetic input sets made by the builder and
# on the sample folder, each against cp and against the minimal reference of bench/, interleaved,
# and prints per case the ratios and the peak memory beside the targets.
#   bash tools/bench-run.sh [MB] [RUNS]
# MB sizes the spread and palette-heavy base stages (default 100); default-template, uncovered and
# long-progress scale with it (at 100: a 512 KB default template, a million uncovered commands,
# 200,000 flows). The 3 MB and 10 MB stages, of the spread shape, and the sample keep their size.
# RUNS (default 9) is the number of rounds of a series for the large cases; the 10 MB stage has
# 3 × RUNS, the 3 MB stage 5 × RUNS and the sample 10 × RUNS, as they are shorter.
#
# How it measures:
# - Three series; each times every case, the cases in turn, so that a case's series lie apart in
#   time. A series is made of rounds, and a round times three commands one after the other: the
#   run, cp, and the minimal reference; round k starts with the (k mod 3)-th of them, so that
#   none always comes first, or always follows the same one.
# - Before each timed command, untimed, every file of the case is put in the same state: the old
#   output under the output name (in the "replaced" cases its last byte is changed, so that a run
#   compares all of it, keeps it as the backup and replaces it; in the "unchanged" cases it holds
#   the run's bytes, which a run compares and leaves), the old backup under the backup name as a
#   previous run left it, the copy of the previous cp under cp's target name, and then `sync`, so
#   that nothing is left for the kernel to write while a command is timed.
# - After each command, untimed, its work is checked: the output is cmp'd with the expected bytes
#   (those of the first run), the backup with the old output, cp's copy with its source; a
#   replaced case must leave the old output as the backup, an unchanged one both files as they
#   were, and no temporary file may be left.
# - Each command is timed by bench/time_command.cpp from its execve to its end (wall clock), with
#   its standard streams on /dev/null; its peak memory is its largest resident set (ru_maxrss),
#   the mapped inputs included.
# - Per series: the median of each command's times, and the ratios of the medians (run / cp and
#   run / minimal). Printed: the median of the three series' ratios and their range, the median of
#   the three series' medians, and the largest peak memory of all runs of the case.
#
# What cp and the minimal reference do beside the run:
# - cp copies the base stage or the output, as the table says (cp of the output copies a side file
#   that holds the expected bytes), onto the copy it made before (it truncates and rewrites it;
#   coreutils' cp copies in the kernel with copy_file_range where it can).
# - The minimal reference (bench/minimal_landing.cpp) cannot generate: it is handed the expected
#   bytes in the side file. In the replaced cases it maps the base stage and reads every byte of
#   it, maps the side file and writes its bytes in 1 MB pieces to a temporary file beside the
#   output, links the old output as the backup (after removing the old backup), exchanges the
#   temporary file and the output (renameat2 RENAME_EXCHANGE) and removes the temporary name. In
#   the unchanged cases it reads the base stage and compares the side file with the output, both
#   mapped. The run does more: it reads and checks its other input files, generates the bytes
#   from the base stage rather than reading them, compares them with the old output as they come
#   and copies its equal part in the kernel, takes the folder lock, checks that no input changed,
#   removes leftovers of stopped runs, and keeps the backup and replaces the output in an order
#   that is sound at every step (a second name and two exchanges).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-100}
runs=${2:-9}
for n in "$megabytes" "$runs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash tools/bench-run.sh [MB] [RUNS]" >&2; exit 2; }
done
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen make-examples minimal-landing time-command leave-record \
  --parallel 6 >/dev/null
bin=$(pwd)/build/release/bin
program=$bin/palette-gen
minimal=$bin/minimal-landing
timer=$bin/time-command
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base_name='翠ルーン聖堂-1(生成用).stg4_1010'
output_name='翠ルーン聖堂-1(生成結果).stg4_1010'
backup_name='翠ルーン聖堂-1(前回の生成結果).stg4_1010'
template_name='デフォルト.cha'
commands=(run cp minimal)

fail() {
  echo "bench-run.sh: $*" >&2
  exit 1
}
# n scaled by MB / 100, at least 1.
scaled() { echo $(((${1} * megabytes + 99) / 100)); }
mb() { stat -c %s "$1" | awk '{printf "%.1f", $1 / 1048576}'; }
load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg), nproc $(nproc)"; }

# The cases, in the order they are timed and printed. Per case: how its input set is made (a
# shape and size of make-examples, or "sample"), whether the old output is replaced or
# unchanged, what cp copies (base or output), the rounds of a series as a multiple of RUNS, the
# targets of run / cp and run / minimal, and the memory target as "B T M" for B × base +
# T × default template + M MB ("-" where there is none).
names=()
declare -A make existing copied factor cp_target minimal_target memory_target
add_case() {
  names+=("$1")
  make[$1]=$2 existing[$1]=$3 copied[$1]=$4 factor[$1]=$5
  cp_target[$1]=$6 minimal_target[$1]=$7 memory_target[$1]=$8
}
add_case spread "--spread $megabytes" replaced base 1 "≤ 1.25" "≤ 1.4" "1.3 0 30"
add_case palette-heavy "--palette $megabytes" replaced base 1 "≤ 1.25" "≤ 1.4" "1.3 0 30"
add_case default-template "--default-template $(scaled 512)" replaced output 1 "≤ 1.2" - "1.3 8 40"
add_case uncovered "--uncovered $(scaled 1000000)" unchanged base 1 "≤ 1.6" - "1.3 0 40"
add_case long-progress "--long-progress $(scaled 200000)" replaced output 1 "≤ 1.5" - "1.3 0 40"
add_case sample-replaced sample replaced output 10 "≤ 1.7" - -
add_case sample-unchanged sample unchanged output 10 "≤ 1.5" - -
# The stages users have are a few MB: of the spread shape, a palette of 240 slots at 3 MB (about
# 300 at 10 MB), those around the generated ones filled, and numbered characters beside it, flows of
# every covered command layout. The palette-heavy shape would make them a palette of over a
# thousand characters of one kind.
add_case stage-3mb "--spread 3" replaced base 5 "≤ 1.4" - "1.3 0 30"
add_case stage-10mb "--spread 10" replaced base 3 "≤ 1.4" - "1.3 0 30"

# The last byte of the old output in the replaced cases, one more than the run's, as a printf
# escape.
declare -A spoilt inode
# Writes the changed last byte into the output, in place.
spoil() {
  local file=$work/$1/$output_name size
  size=$(stat -c %s "$file")
  # shellcheck disable=SC2059 # the format is the escape of one byte
  printf "${spoilt[$1]}" | dd of="$file" bs=1 seek=$((size - 1)) conv=notrunc status=none
}
# Every file of the case as before any other command, then everything on disk. The record says
# that the output and the backup are what a run left (not edits for a run to keep).
prepare() {
  [ "${existing[$1]}" = unchanged ] || spoil "$1"
  "$bin/leave-record" "$work/$1" || fail "$1: the record cannot be written"
  sync
}
# What a run or the minimal reference must leave: the expected output, the old one as the
# backup (replaced) or both files as they were (unchanged), no temporary file.
check_landing() {
  local name=$1 who=$2 dir=$work/$1 size
  cmp -s "$dir/$output_name" "$work/$name.expected" || fail "$name: $who: the output differs"
  size=$(stat -c %s "$work/$name.expected")
  if [ "${existing[$name]}" = replaced ]; then
    if [ "$(stat -c %s "$dir/$backup_name")" != "$size" ] ||
      ! cmp -s -n $((size - 1)) "$dir/$backup_name" "$work/$name.expected" ||
      cmp -s "$dir/$backup_name" "$work/$name.expected"; then
      fail "$name: $who: the old output was not kept as the backup"
    fi
  else
    [ "$(stat -c %i "$dir/$output_name") $(stat -c %i "$dir/$backup_name")" = "${inode[$name]}" ] ||
      fail "$name: $who: an unchanged output or its backup was replaced"
  fi
  local left=("$dir"/*.tmp)
  [ ! -e "${left[0]}" ] || fail "$name: $who: left ${left[*]}"
  [ ! -e "$dir/以前の生成結果" ] || fail "$name: $who: kept a copy as an edit"
}

# Makes a case's folder, its expected bytes (the first run's), and the state of a previous run:
# the old output kept as the backup, the output there (the run's bytes), cp's copy made once.
setup() {
  local name=$1 dir=$work/$1
  if [ "${make[$name]}" = sample ]; then
    cp -r examples "$dir"
  else
    # shellcheck disable=SC2086 # the shape and its size
    "$bin/make-examples" "$dir" ${make[$name]}
  fi
  (cd "$dir" && "$program" >/dev/null 2>&1) || fail "$name: the first run failed"
  cp "$dir/$output_name" "$work/$name.expected"
  local last
  last=$(tail -c 1 "$work/$name.expected" | od -An -tu1 | tr -d ' ')
  spoilt[$name]=$(printf '\\%03o' $(((last + 1) % 256)))
  spoil "$name"
  "$bin/leave-record" "$dir" || fail "$name: the record cannot be written"
  (cd "$dir" && "$program" >/dev/null 2>&1) || fail "$name: the second run failed"
  inode[$name]="$(stat -c %i "$dir/$output_name") $(stat -c %i "$dir/$backup_name")"
  check_landing "$name" "the second run"
  local source=$dir/$base_name
  [ "${copied[$name]}" = output ] && source=$work/$name.expected
  mkdir "$work/$name.cp"
  cp "$source" "$work/$name.cp/copy"
  echo "$source" > "$work/$name.source"
}

# Times one command of a case after preparing its files, checks what it did, and appends its
# time and peak memory to the series' list.
timed() {
  local name=$1 series=$2 command=$3 dir=$work/$1 source t kb status
  source=$(cat "$work/$name.source")
  prepare "$name"
  case $command in
    run) read -r t kb status < <(cd "$dir" && "$timer" "$program") ;;
    cp) read -r t kb status < <("$timer" cp "$source" "$work/$name.cp/copy") ;;
    minimal)
      if [ "${existing[$name]}" = replaced ]; then
        read -r t kb status < <(cd "$dir" &&
          "$timer" "$minimal" "$base_name" "$work/$name.expected" "$output_name" "$backup_name")
      else
        read -r t kb status < <(cd "$dir" &&
          "$timer" "$minimal" --compare "$base_name" "$work/$name.expected" "$output_name")
      fi
      ;;
  esac
  [ "$status" = 0 ] || fail "$name: $command ended with status $status"
  if [ "$command" = cp ]; then
    cmp -s "$source" "$work/$name.cp/copy" || fail "$name: cp's copy differs"
  else
    check_landing "$name" "$command"
  fi
  echo "$t $kb" >> "$work/$name.$series.$command"
}

echo "bench-run.sh $megabytes $runs: $(load)" >&2
for name in "${names[@]}"; do
  echo "  making $name" >&2
  setup "$name"
done
loads=("before: $(load)")
for series in 1 2 3; do
  for name in "${names[@]}"; do
    echo "  series $series: $name" >&2
    rounds=$((runs * factor[$name]))
    for ((k = 0; k < rounds; ++k)); do
      for ((i = 0; i < 3; ++i)); do
        timed "$name" "$series" "${commands[(k + i) % 3]}"
      done
    done
  done
  loads+=("after series $series: $(load)")
done

# The median of the first column of a file of times.
median() {
  sort -g "$1" | awk '{a[NR] = $1} END {print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
# The largest second column (KB) of the given files.
peak() { cat "$@" | awk '$2 > m {m = $2} END {print m}'; }

echo "| case | base | old output | cp of | run | cp | minimal | run / cp | target |" \
  "run / minimal | target | peak memory of the run | target |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for name in "${names[@]}"; do
  dir=$work/$name
  medians=()
  for series in 1 2 3; do
    for command in "${commands[@]}"; do
      medians+=("$(median "$work/$name.$series.$command")")
    done
  done
  awk -v name="$name" -v base="$(mb "$dir/$base_name")" -v out="$(mb "$work/$name.expected")" \
    -v existing="${existing[$name]}" -v copied="${copied[$name]}" \
    -v template="$(mb "$dir/$template_name")" -v medians="${medians[*]}" \
    -v ct="${cp_target[$name]}" \
    -v mt="${minimal_target[$name]}" -v memory="${memory_target[$name]}" \
    -v peak_run="$(peak "$work/$name".?.run)" '
    function sort3(a,   t) {
      if (a[1] > a[2]) { t = a[1]; a[1] = a[2]; a[2] = t }
      if (a[2] > a[3]) { t = a[2]; a[2] = a[3]; a[3] = t }
      if (a[1] > a[2]) { t = a[1]; a[1] = a[2]; a[2] = t }
    }
    # The middle of three values and their range.
    function ratio(a) { sort3(a); return sprintf("%.2f (%.2f–%.2f)", a[2], a[1], a[3]) }
    function middle(a) { sort3(a); return a[2] }
    function ms(s) { return s < 0.1 ? sprintf("%.2f ms", s * 1e3) : sprintf("%.3f s", s) }
    BEGIN {
      split(medians, m, " ")
      for (s = 1; s <= 3; ++s) {
        r[s] = m[3 * s - 2]; c[s] = m[3 * s - 1]; n[s] = m[3 * s]
        by_cp[s] = r[s] / c[s]; by_minimal[s] = r[s] / n[s]
      }
      target = "-"
      if (memory != "-") {
        split(memory, k, " ")
        target = sprintf("%.0f MB", k[1] * base + k[2] * template + k[3])
      }
      printf "| %s | %s MB | %s MB, %s | %s | %s | %s | %s | %s | %s | %s | %s | %.1f MB | %s |\n",
        name, base, out, existing, copied, ms(middle(r)), ms(middle(c)), ms(middle(n)),
        ratio(by_cp), ct, ratio(by_minimal), mt, peak_run / 1024, target
    }'
done
echo
echo "Three series of RUNS rounds each ($runs; 10 MB stage 3 ×, 3 MB stage 5 ×, sample 10 ×)," \
  "the run, cp and the minimal reference in rotating order; per series the medians; printed" \
  "the middle of the three series and their range. Peak memory: the largest of all runs of the" \
  "program (the minimal reference maps the side file beside the base stage: it is a floor of" \
  "time, not of memory)."
echo "machine: $(nproc) cores (nproc)," \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1); files in" \
  "$(dirname "$work") on $(df -T "$work" | awk 'NR == 2 {print $2}')"
printf '%s\n' "${loads[@]}"
