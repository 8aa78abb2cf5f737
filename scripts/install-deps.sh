#!/usr/bin/env bash
# Installs the Debian packages Pendrix needs to build, run and test
# (clang and its sanitizer and libFuzzer runtimes for the fuzz targets).
# Asks dpkg first; calls apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  qt6-base-dev qt6-serialport-dev qt6-translations-l10n libqt6sql6-sqlite libsqlite3-dev
  libcurl4-openssl-dev libgtest-dev cmake ninja-build g++ ccache
  xvfb xauth socat fonts-dejavu-core libxml2-utils poppler-utils
  qtkeychain-qt6-dev libpq-dev postgresql
  python3-aiosmtpd python3-pyftpdlib python3-openssl openssl
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs administrator rights, and sudo is not installed." >&2
      echo "Install them as root (su -c 'apt-get install ${missing[*]}'), or install sudo," >&2
      echo "then run this command again as your own user." >&2
      exit 1
    fi
    SUDO="sudo"
    echo "Some packages are missing; sudo asks for your password to install them."
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
