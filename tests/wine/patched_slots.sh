#!/bin/sh
# Fills both patch slots of a copy of an image with txcslot, then reads the
# copy's Version-Control Record under Wine: words 12 and 14 must show the
# new values.
#   patched_slots.sh TXCSLOT WINE_RUN VERSION_RECORD_TEST IMAGE.dll MESSAGES.dump WORK_DIR
set -eu
txcslot=$1 wine_run=$2 program=$3 image=$4 messages=$5 work=$6

hotfix='HF-2016-0815 #7'
# Exactly as long as the slot allows, with characters a shell would eat.
description='Nightly "rebuild" of $HOME & ~user: 40ch'

rm -rf "$work"
mkdir -p "$work"
copy="$work/$(basename "$image")"
cp "$image" "$copy"
"$txcslot" "$copy" set hotfix "$hotfix"
"$txcslot" "$copy" set description "$description"
"$txcslot" "$copy" show
exec "$wine_run" "$program" "$copy" "$messages" --hotfix "$hotfix" --description "$description"
