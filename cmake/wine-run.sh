#!/bin/sh
# Runs Windows programs under Wine, quietly and without add-on prompts, in
# one prefix: DIR when --prefix is given, else $WINEPREFIX, else
# ~/.cache/txc-wine. The tests (through their wrapper in the cross build
# tree), build/out/txchost and the benchmark suite all run Wine through it.
#   wine-run.sh [--prefix DIR] --start     start a persistent wineserver and make the prefix
#                                          (or bring it up to date); wineboot's log in DIR.log
#   wine-run.sh [--prefix DIR] --server    start the persistent wineserver only: exit 0 when
#                                          it started one, 2 when one was running already
#   wine-run.sh [--prefix DIR] --stop      stop the server
#   wine-run.sh [--prefix DIR] PROGRAM.exe ARGS...
if [ "$1" = --prefix ]; then
  WINEPREFIX=$2
  shift 2
fi
: "${WINEPREFIX:=$HOME/.cache/txc-wine}"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# The server and the services that wineboot starts outlive this script: they
# must not hold its output open, or whoever reads it (the test runner) waits
# for them. The server needs the prefix's folder to be there.
server() {
  mkdir -p "$WINEPREFIX" || return 1
  wineserver -p </dev/null >/dev/null 2>&1
}

case "$1" in
  --start)
    server
    exec wine wineboot.exe --init </dev/null >"$WINEPREFIX.log" 2>&1 ;;
  --server) server; exit ;;
  --stop) wineserver -k; exit 0 ;;
esac
exec wine "$@"
