#!/usr/bin/env bash
# Fresh Debian 12 machine to a running program in one command:
# installs what is missing, builds, and starts Pendrix.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop session: show the program on a virtual screen instead of failing.
  exec xvfb-run -a "$top/build/app/pendrix" "$@"
fi
exec "$top/build/app/pendrix" "$@"
