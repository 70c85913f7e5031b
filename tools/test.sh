#!/usr/bin/env bash
# Installs the build tools if needed, then builds and runs the whole test suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --workflow --preset test
