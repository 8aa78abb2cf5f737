#!/usr/bin/env bash
# Installs the Debian packages Pendrix needs to build, run and test
# (clang and its sanitizer and libFuzzer runtimes for the fuzz targets).
# Asks dpkg first; calls apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libsqlite3-dev
  libcurl4-openssl-dev libgtest-dev cmake ninja-build g++ ccache
  xvfb xauth socat fonts-dejavu-core libxml2-utils poppler-utils
  qtkeychain-qt6-dev
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
