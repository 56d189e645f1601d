#!/bin/sh
# Runs the host stand-in through Wine from the Linux shell:
#   txchost IMAGE.dll info | GROUP NUMBER | version
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$HOME/.cache/txc-wine}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$here/txchost.exe" "$@"
