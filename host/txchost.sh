#!/bin/sh
# Runs the host stand-in through Wine from the Linux shell, in the prefix
# $WINEPREFIX (by default ~/.cache/txc-wine):
#   txchost IMAGE.dll info | GROUP NUMBER | version
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/wine-run.sh" "$here/txchost.exe" "$@"
