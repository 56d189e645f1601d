#!/bin/sh
# Builds the images a second time, from the same sources into another build
# tree at another path, and compares every image byte for byte with the
# first build's: the same images, one for each catalog, in both. STAMP_TIME is
# the first build's TXC_STAMP_TIME, if any. Only the images and the tools
# that make them are built, on JOBS cores.
#   reproducible.sh SOURCE_DIR OUT_DIR SCRATCH_DIR JOBS [STAMP_TIME]
set -eu
src=$1 out=$2 scratch=$3 jobs=$4 stamp_time=${5:-}
rm -rf "$scratch"
cmake -S "$src" -B "$scratch/elsewhere" -DTXC_TESTS=OFF -DTXC_STAMP_TIME="$stamp_time" >/dev/null
cmake --build "$scratch/elsewhere" -j"$jobs" --target images >/dev/null
status=0 count=0
for f in "$out"/*.dll; do
  name=$(basename "$f")
  count=$((count + 1))
  if ! cmp -s "$f" "$scratch/elsewhere/out/$name"; then
    echo "$name: the second build differs"
    status=1
  fi
done
for f in "$scratch/elsewhere/out"/*.dll; do
  [ -e "$out/$(basename "$f")" ] || { echo "$(basename "$f"): only the second build has it"; status=1; }
done
[ "$count" -gt 0 ] || { echo "no images in $out"; status=1; }
[ $status -eq 0 ] && echo "$count images identical in both builds"
rm -rf "$scratch"
exit $status
