#!/usr/bin/env bash
# Starts the built program (scripts/run.sh builds it first). Without a
# desktop session the program is shown on a virtual screen (Xvfb, 1920x1080).
#
# Ending: a SIGTERM, SIGINT or SIGHUP to this script (Ctrl+C, `kill`, or
# `timeout`, which signals the script's whole process group) ends the program
# first and the virtual screen only after it, so the program closes its
# windows, stores its settings and removes its lock file and socket.
# PENDRIX_PROGRAM names another program file to start.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="${PENDRIX_PROGRAM:-$top/build/app/pendrix}"
export PENDRIX_HOME="${PENDRIX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/Pendrix}"
mkdir -p "$PENDRIX_HOME"
echo "Data folder: $PENDRIX_HOME"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Screen and program each in a session of their own: a signal to this
# script's group reaches neither, and the script hands it on in order.
setsid Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "The virtual screen (Xvfb) did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "The virtual screen (Xvfb) gave no display number." >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

setsid "$program" "$@" &
pid=$!
# Nothing shows on this machine's screen: say where the program is and how
# it ends, instead of falling silent.
echo "No desktop session here: Pendrix runs on a virtual screen (Xvfb, display $DISPLAY)"
echo "that no monitor shows; connect a VNC or X viewer to it to see the windows."
echo "End the program with Ctrl+C here, or with: kill $$"
trap 'kill -TERM "$pid" 2>/dev/null || true' TERM INT HUP
status=0
while :; do
  status=0
  wait "$pid" || status=$?
  kill -0 "$pid" 2>/dev/null || break
done
pid=""
exit "$status"
