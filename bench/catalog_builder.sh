#!/bin/sh
# How long the catalog builder takes, on one core: all ten catalogs of
# catalogs/, and a generated catalog of 30,000 messages in 100 groups (the
# size of the ten catalogs together). Prints the median of several runs and
# the spread.
#   bench/catalog_builder.sh [BUILD_DIR]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
txcbuild=$build/txcbuild
[ -x "$txcbuild" ] || { echo "no $txcbuild: build the project first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=7

# A generated catalog: 100 groups of 300 messages, texts of about 60 bytes.
gen=$work/txc999xx
mkdir -p "$gen"
sed 's/txc004en/txc999xx/; s/0xA19D72B5/0x809864E7/' "$root/catalogs/txc004en/catalog.txt" > "$gen/catalog.txt"
awk -v dir="$gen" 'BEGIN {
  for (g = 100; g < 200; g++) {
    f = dir "/" g ".txt"; print "group " g > f
    for (n = 1; n <= 300; n++)
      printf "%d The member %%s of group %d holds %d rows in message %d.\n", n, g, n * 7, n > f
  }
}'

seconds() { date +%s.%N; }
median_and_spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f ms (min %.1f, max %.1f, %d runs)", v[int((NR + 1) / 2)] * 1000, v[1] * 1000, v[NR] * 1000, NR }'; }

time_all_ten() {
  start=$(seconds)
  for dir in "$root"/catalogs/txc*/; do
    taskset -c 0 "$txcbuild" "$dir" --out-dir "$work/out/$(basename "$dir")" >/dev/null
  done
  awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }'
}
time_generated() {
  start=$(seconds)
  taskset -c 0 "$txcbuild" "$gen" --out-dir "$work/out/gen" >/dev/null
  awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }'
}

messages=$(cat "$root"/catalogs/txc*/[0-9]*.txt | grep -c '^-\?[0-9]')
i=0; : > "$work/a"; : > "$work/b"
while [ $i -lt $runs ]; do time_all_ten >> "$work/a"; time_generated >> "$work/b"; i=$((i + 1)); done
echo "catalog builder, one core:"
echo "  all ten catalogs ($messages messages): $(median_and_spread < "$work/a")"
echo "  generated catalog (30000 messages):  $(median_and_spread < "$work/b")"
