#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one, starting from its corpus in
# fuzz/corpus/TARGET, the seeds that the builder of synthetic inputs makes and every past finding
# in fuzz/regressions/TARGET. Fails on any crash, leak, timeout, out-of-memory or sanitizer
# report; findings are left in build/fuzz/findings/.
#   bash tools/fuzz.sh [SECONDS [TARGET...]]         each target (or those named: stage,
#                                                   character, flow, table, workbook, run) for
#                                                   SECONDS (default 60), as CI runs them
#   bash tools/fuzz.sh --long [SECONDS [TARGET...]]  each for SECONDS (default 1800), then merges
#                                                   what it learned into fuzz/corpus/TARGET,
#                                                   minimized (-merge=1)
set -euo pipefail
cd "$(dirname "$0")/.."
long=false
if [ "${1:-}" = --long ]; then
  long=true
  shift
  seconds=${1:-1800}
else
  seconds=${1:-60}
fi
[ $# -gt 0 ] && shift
targets=(stage character flow table workbook run)
if [ $# -gt 0 ]; then
  for target in "$@"; do
    [[ " ${targets[*]} " == *" $target "* ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
  done
  targets=("$@")
fi
bash tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work/seeds" build/fuzz/findings
build/fuzz/bin/make-fuzz-seeds "$work/seeds"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus/$target"
  inputs=()
  for dir in "fuzz/corpus/$target" "$work/seeds/$target" "fuzz/regressions/$target"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  # New inputs go to the first folder, the scratch corpus; the others are only read.
  build/fuzz/bin/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$target-" \
    "$work/corpus/$target" "${inputs[@]}" > "$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "fuzz_$target: $runs executions in $seconds s, no finding"
  else
    echo "fuzz_$target: FAILED"
    tail -40 "$work/$target.log"
    status=1
  fi
done
[ "$status" -eq 0 ] || exit "$status"
$long || exit 0

# Keeps the smallest set of inputs that reaches every branch that the corpus and this run reached
# (branches, not how often each is taken: tens of files, not hundreds); inputs that are seeds are
# left out, since the builder makes them anyway.
for target in "${targets[@]}"; do
  merged="$work/merged/$target"
  mkdir -p "$merged" "fuzz/corpus/$target"
  build/fuzz/bin/fuzz_$target -merge=1 -use_counters=0 -close_fd_mask=1 "$merged" "$work/seeds/$target" \
    "fuzz/corpus/$target" "$work/corpus/$target" > "$work/$target-merge.log" 2>&1
  for seed in "$work/seeds/$target"/*; do
    rm -f "$merged/$(sha1sum < "$seed" | cut -c1-40)"
  done
  rm -rf "fuzz/corpus/$target"
  mv "$merged" "fuzz/corpus/$target"
  echo "fuzz/corpus/$target: $(find "fuzz/corpus/$target" -type f | wc -l) inputs," \
    "$(du -sh "fuzz/corpus/$target" | cut -f1)"
done
