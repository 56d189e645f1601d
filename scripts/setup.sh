#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: the i686 mingw-w64
# cross toolchain, CMake, Wine with its 32-bit loader, and clang-format.
# Idempotent: does nothing when everything is there already.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(cmake g++ make libgtest-dev clang libclang-rt-14-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 libunicorn-dev gettext gnuplot-nox chromium fonts-wqy-microhei python3-polib translate-toolkit i18nspector clang-format)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "setup: run as root, or install these packages: ${need[*]}" >&2
    echo "setup: (wine32:i386 needs 'dpkg --add-architecture i386' first)" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
