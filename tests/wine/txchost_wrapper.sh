#!/bin/sh
# build/out/txchost, the wrapper people run, from a copy of its folder: it
# finds txchost.exe and wine-run.sh beside it, runs in the prefix that
# WINEPREFIX names (not one of its own under HOME) and passes the program's
# output and exit status through.
#   txchost_wrapper.sh OUT_DIR MESSAGES.dump WORK_DIR       (WINEPREFIX set)
set -eu
out=$1 messages=$2 work=$3
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
rm -rf "$work"
mkdir -p "$work/copy" "$work/home"
cp "$out/txchost" "$out/wine-run.sh" "$out/txchost.exe" "$out/txc004en.dll" "$work/copy/"

expected=$(awk '$1 == 54 && $2 == 1 { print $3 }' "$messages")
[ -n "$expected" ] || fail "no (54, 1) in $messages"
text=$(HOME=$work/home "$work/copy/txchost" "$work/copy/txc004en.dll" 54 1)
[ "$(printf %s "$text" | od -An -tx1 | tr -d ' \n')" = "$expected" ] || fail "(54, 1) is \"$text\""

# A key the catalog does not hold: exit status 1 through both scripts.
! awk '$1 == 32767 && $2 == 32767 { found = 1 } END { exit !found }' "$messages" || fail "(32767, 32767) is in the catalog"
set +e
HOME=$work/home "$work/copy/txchost" "$work/copy/txc004en.dll" 32767 32767 >/dev/null
status=$?
set -e
[ $status -eq 1 ] || fail "the lookup of (32767, 32767) gave exit status $status, not 1"

[ ! -e "$work/home/.cache" ] || fail "a prefix was made under HOME although WINEPREFIX is set"
echo "txchost from a copy of its folder: (54, 1) right, (32767, 32767) not found, in \$WINEPREFIX"
rm -rf "$work"
