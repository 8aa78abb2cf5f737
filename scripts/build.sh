#!/usr/bin/env bash
# Configures and builds Pendrix into ./build (Ninja, ccache when present).
#   scripts/build.sh            the program, its tests and tools (scripts/test.sh)
#   scripts/build.sh --program  the program only (scripts/run.sh): a fraction of
#                               the time and room of the whole build
set -euo pipefail
targets=()
if [ "${1:-}" = "--program" ]; then
  targets=(--target pendrix)
fi
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
build="$top/build"
# A build folder made by another user (often root through sudo) cannot be
# written; say so instead of a page of permission errors.
if [ -e "$build" ]; then
  owner=$(stat -c %U "$build")
  if [ "$owner" != "$(id -un)" ] || { [ -e "$build/build.ninja" ] && [ ! -w "$build/build.ninja" ]; }; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The build folder $build belongs to the user '$owner', not to you ($(id -un))." >&2
      echo "It was probably made by running a command with sudo. Give it back to yourself:" >&2
      echo "  sudo chown -R $(id -un): \"$build\"" >&2
      echo "or remove it (sudo rm -rf \"$build\"), then run the command again as yourself, without sudo." >&2
      exit 1
    fi
  fi
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if ! cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"; then
  # An existing build folder sometimes misses Qt's code generation for a
  # header that arrived with a pull; generate it anew and try once more.
  echo "Build failed; regenerating Qt's generated sources and retrying." >&2
  rm -rf "$build"/*/*_autogen "$build"/*_autogen
  cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
fi
