#!/usr/bin/env bash
# Removes the serial-port lock files whose process no longer runs.
#
#   scripts/remove-stale-serial-locks.sh [FOLDER...]
#
# A program that has a serial port open marks it with a lock file
# LCK..<device> in the system's lock folder (LCK..pts_5 for /dev/pts/5) that
# names its process; one killed with the port open leaves the file behind.
# Its owner's next open takes such a file over, but nobody else may remove it
# from a lock folder where each user removes only his own files: a file of
# root's keeps every other user from that port. The device tests' pseudo-
# terminals get such numbers at random, so CI runs this as root before it
# hands the tests to an ordinary user. A file that names no process is left
# alone. Without FOLDER: the folders serial programs keep their lock files in.
set -euo pipefail

if [ $# -eq 0 ]; then
  set -- /var/lock /run/lock /var/lock/lockdev /etc/locks /var/spool/locks /var/spool/uucp /tmp /var/tmp
fi

declare -A seen=()
for folder in "$@"; do
  [ -d "$folder" ] || continue
  # /var/lock is mostly /run/lock by another name.
  real=$(readlink -f "$folder")
  [ -z "${seen[$real]:-}" ] || continue
  seen[$real]=1
  for lock in "$real"/LCK..*; do
    [ -f "$lock" ] && [ ! -L "$lock" ] || continue
    # The process number, alone on the first line or padded with blanks.
    pid=$(head -n 1 "$lock" 2>/dev/null | tr -d '[:space:]' || true)
    [[ "$pid" =~ ^[0-9]{1,9}$ ]] && [ "$pid" -gt 0 ] || continue
    if ! kill -0 "$pid" 2>/dev/null && [ ! -d "/proc/$pid" ]; then
      rm -f -- "$lock"
      echo "Removed the serial lock file $lock: its process $pid no longer runs."
    fi
  done
done
