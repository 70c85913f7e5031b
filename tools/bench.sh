#!/usr/bin/env bash
# Builds and runs the read/write benchmarks; "smoke" runs them briefly on the 1 MB stage only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh libbenchmark-dev
cmake --preset bench >/dev/null
cmake --build --preset bench
if [ "${1:-}" = smoke ]; then
  build/bench/bin/bench_stage --benchmark_filter='/1/' --benchmark_min_time=0.05
else
  build/bench/bin/bench_stage
fi
