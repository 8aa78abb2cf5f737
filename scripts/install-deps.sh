#!/usr/bin/env bash
# Installs the Debian packages Pendrix needs.
#
#   scripts/install-deps.sh           what building and running the program
#                                     needs (scripts/run.sh)
#   scripts/install-deps.sh --tests   that, and the peers of the tests: the
#                                     PostgreSQL server programs, the FTP and
#                                     mail test servers, PDF and XML checkers,
#                                     clang with its sanitizer and libFuzzer
#                                     runtimes (scripts/test.sh)
#   scripts/install-deps.sh --list [--tests]   prints the packages, installs nothing
#
# Asks dpkg first; calls apt-get only when something is missing.
set -euo pipefail

# Building: compiler, CMake, Ninja, ccache, the Qt and library headers (the
# build configures its tests, so GoogleTest's headers too). Running: Qt's
# German texts, a font, the virtual screen for a machine without a desktop.
# The program opens the PostgreSQL client library (libpq, from libpq-dev's
# dependency libpq5) only in client/server mode; it needs no server here.
PROGRAM_PACKAGES=(
  qt6-base-dev qt6-serialport-dev qt6-translations-l10n libsqlite3-dev
  libcurl4-openssl-dev qtkeychain-qt6-dev libpq-dev libgtest-dev
  cmake ninja-build g++ ccache
  xvfb xauth fonts-dejavu-core
)
# The tests start their own PostgreSQL server from the postgresql package's
# programs; they never use the system database service it sets up.
TEST_PACKAGES=(
  libqt6sql6-sqlite socat libxml2-utils poppler-utils postgresql
  python3-aiosmtpd python3-pyftpdlib python3-openssl openssl
  clang-14 libclang-rt-14-dev lld
)

tests=0
list=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --list) list=1 ;;
    *) echo "Unknown argument '$arg' (use --tests, --list)." >&2; exit 2 ;;
  esac
done
PACKAGES=("${PROGRAM_PACKAGES[@]}")
[ "$tests" = 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")
if [ "$list" = 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    # Who may not use sudo gets only "... is not in the sudoers file" from it,
    # after his password: asked first. sudo -n answers without a password
    # when sudo needs none; else Debian lets the group sudo use it (admin on
    # older Ubuntu, wheel elsewhere).
    why=""
    if ! command -v sudo >/dev/null 2>&1; then
      why="sudo is not installed"
    elif ! sudo -n true >/dev/null 2>&1 \
        && ! id -nG 2>/dev/null | tr ' ' '\n' | grep -qxE 'sudo|admin|wheel'; then
      why="you ($(id -un)) may not use sudo: you are not in the group sudo"
    fi
    if [ -n "$why" ]; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs administrator rights, and $why." >&2
      echo "Install them as root (su -c 'apt-get install ${missing[*]}'), or have sudo set up for you," >&2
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
