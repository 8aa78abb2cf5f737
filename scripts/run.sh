#!/usr/bin/env bash
# Fresh Debian 12 machine to a running program in one command:
# installs what the program needs (not the test peers: scripts/test.sh adds
# those), builds the program alone, and starts Pendrix.
# The program keeps its data in ~/.local/share/Pendrix (or in $PENDRIX_HOME
# when set), never in the build folder, so a clean rebuild loses nothing.
# scripts/start.sh starts it and says how it ends on a signal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" --program
exec bash "$top/scripts/start.sh" "$@"
