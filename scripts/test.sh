#!/usr/bin/env bash
# Fresh Debian 12 machine to test results in one command:
# installs what is missing, builds, and runs every test with ctest. Without
# arguments the fuzz targets run first (scripts/fuzz.sh: their seeds and
# regressions, then PENDRIX_FUZZ_SECONDS of new inputs each; 0 skips them),
# then the table-layer and headless finish tests in the same sanitizer tree
# (scripts/sanitizer-tests.sh). Arguments go to ctest and skip both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" --tests
bash "$top/scripts/build.sh"
fuzz_status=0
if [ $# -eq 0 ] && [ "${PENDRIX_FUZZ_SECONDS:-30}" != "0" ]; then
  bash "$top/scripts/fuzz.sh" || fuzz_status=$?
fi
sanitizer_status=0
if [ $# -eq 0 ]; then
  bash "$top/scripts/sanitizer-tests.sh" || sanitizer_status=$?
fi
export QT_QPA_PLATFORM=offscreen
cd "$top/build"
test_status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@" || test_status=$?
if [ "$fuzz_status" -ne 0 ]; then
  echo "Fuzzing found a failing input (see the fuzz lines above)." >&2
  exit "$fuzz_status"
fi
if [ "$sanitizer_status" -ne 0 ]; then
  echo "A test failed under the address or undefined-behaviour sanitizer (see the sanitizer lines above)." >&2
  exit "$sanitizer_status"
fi
exit "$test_status"
