#!/bin/sh
# Times txcdump reading every image back (the dump to /dev/null), one
# process per image, pinned to one processor: the median of 7 runs with the
# lowest and highest, in milliseconds for all of them together.
#   tools/dump/bench.sh [BUILD_DIR]      default build/; BENCH_CPU picks the processor
set -eu
build=${1:-build}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
txcdump=$build/txcdump
[ -x "$txcdump" ] || { echo "bench.sh: no $txcdump: build first" >&2; exit 2; }
[ -f "$build/catalogs.list" ] || { echo "bench.sh: no $build/catalogs.list: configure first" >&2; exit 2; }
images=$(tr '\n' ' ' < "$build/catalogs.list")  # the build's list of catalogs (cmake/catalogs.cmake)
count=$(wc -l < "$build/catalogs.list")
for name in $images; do
  [ -f "$build/out/$name.dll" ] || { echo "bench.sh: no $build/out/$name.dll: build first" >&2; exit 2; }
done
bytes=0
for name in $images; do bytes=$((bytes + $(wc -c < "$build/out/$name.dll"))); done

times=""
for i in 1 2 3 4 5 6 7 8; do
  start=$(date +%s%N)
  taskset -c "$cpu" sh -c "for name in $images; do '$txcdump' '$build/out/'\$name.dll > /dev/null || exit 1; done"
  end=$(date +%s%N)
  # The first run warms the page cache and is not counted.
  if [ "$i" -gt 1 ]; then times="$times $(( (end - start) / 1000 ))"; fi
done
echo "$times" | tr ' ' '\n' | grep . | sort -n | awk -v bytes="$bytes" -v cpu="$cpu" -v count="$count" '
  { t[NR] = $1 }
  END {
    printf "txcdump, the %d images (%d bytes) to /dev/null, one process each, on processor %s:\n", count, bytes, cpu
    printf "  %.1f ms (%.1f to %.1f), median of %d runs\n", t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000, NR
  }'
