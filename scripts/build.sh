#!/usr/bin/env bash
# Configures and builds Pendrix into ./build (Ninja, ccache when present).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
build="$top/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if ! cmake --build "$build" --parallel "$(nproc)"; then
  # An existing build folder sometimes misses Qt's code generation for a
  # header that arrived with a pull; generate it anew and try once more.
  echo "Build failed; regenerating Qt's generated sources and retrying." >&2
  rm -rf "$build"/*/*_autogen "$build"/*_autogen
  cmake --build "$build" --parallel "$(nproc)"
fi
