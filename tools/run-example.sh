#!/usr/bin/env bash
# Installs the build tools if needed, builds palette-gen and runs it on a copy of examples/, with
# --verbose, so that its own summary (what it wrote, and what changed) shows as a window shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen
run=build/example-run
rm -rf "$run"
mkdir -p "$run"
cp examples/* "$run"/
echo "== palette-gen --verbose, in a copy of examples/ ($run):"
(cd "$run" && ../release/bin/palette-gen --verbose)
echo "== the generated stage: $run/翠ルーン聖堂-1(生成結果).stg4_1010"
