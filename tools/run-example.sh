#!/usr/bin/env bash
# Installs the build tools if needed, builds palette-gen and runs it on a copy of examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target palette-gen
run=build/example-run
rm -rf "$run"
mkdir -p "$run"
cp examples/* "$run"/
(cd "$run" && ../release/bin/palette-gen)
echo "palette-gen ran on a copy of examples/; the generated stage is:"
ls -l "$run"/*'(生成結果)'*
