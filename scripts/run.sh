#!/usr/bin/env bash
# Fresh Debian 12 machine to a running program in one command:
# installs what is missing, builds, and starts Pendrix.
# The program keeps its data in ~/.local/share/Pendrix (or in $PENDRIX_HOME
# when set), never in the build folder, so a clean rebuild loses nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
export PENDRIX_HOME="${PENDRIX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Pendrix}"
mkdir -p "$PENDRIX_HOME"
echo "Data folder: $PENDRIX_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop session: show the program on a virtual screen instead of failing.
  exec xvfb-run -a "$top/build/app/pendrix" "$@"
fi
exec "$top/build/app/pendrix" "$@"
