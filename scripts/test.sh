#!/usr/bin/env bash
# Fresh Debian 12 machine to test results in one command:
# installs what is missing, builds, and runs every test with ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
