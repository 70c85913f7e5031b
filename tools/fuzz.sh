#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s) on a
# seed corpus made by the builder of synthetic inputs. Fails on any crash, leak, timeout,
# out-of-memory or sanitizer report; findings are left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work/seeds" build/fuzz/findings
build/fuzz/bin/make-fuzz-seeds "$work/seeds"
pids=()
for target in stage character flow table run; do
  mkdir -p "$work/corpus/$target"
  regressions=()
  [ -d fuzz/regressions/$target ] && regressions=(fuzz/regressions/$target)
  build/fuzz/bin/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$target-" \
    "$work/corpus/$target" "$work/seeds/$target" "${regressions[@]}" \
    > "$work/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  target=$(echo stage character flow table run | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "fuzz_$target: $runs executions in $seconds s, no finding"
  else
    echo "fuzz_$target: FAILED"; tail -40 "$work/$target.log"; status=1
  fi
done
exit $status
