#!/bin/sh
# How the source reader and the catalog checker scale: the peak memory of
# txcbuild, txccat lint and txcpo export on a generated 50 MB catalog source,
# against the size of that source; of txcpo import of its export, twice,
# against the PO file and against all that it reads (the PO file, both
# catalogs, the fingerprints once recorded); and the wall time of txccat
# lint on a generated tree of 100,000 group files (four core catalogs of
# 25,000 groups).
# Prints the figures; checks nothing.
#   bench/checker_scale.sh [BUILD_DIR]     (default: build)
#   KEEP=1 bench/checker_scale.sh          keeps the generated trees (printed)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
txcbuild=$build/txcbuild
txccat=$build/tools/checker/txccat
txcpo=$build/tools/po/txcpo
for t in "$txcbuild" "$txccat" "$txcpo"; do
  [ -x "$t" ] || { echo "no $t: build the project first" >&2; exit 1; }
done
work=$(mktemp -d /tmp/txc-scale-XXXXXX)
if [ "${KEEP:-0}" = 1 ]; then echo "generated trees: $work"; else trap 'rm -rf "$work"' EXIT; fi

# group_files DIR FIRST LAST COUNT WORD: group files FIRST..LAST of COUNT
# messages each, texts of about 60 bytes that the checker's rules pass.
group_files() {
  awk -v dir="$1" -v first="$2" -v last="$3" -v count="$4" -v word="$5" 'BEGIN {
    for (g = first; g <= last; g++) {
      f = sprintf("%s/%03d.txt", dir, g); print "group " g > f
      for (n = 1; n <= count; n++)
        printf "%d The %s %d of this list holds %d records in its set %d.\n", n, word, n, n * 7, g > f
      close(f)
    }
  }'
}
# shape NAME FIRST LAST COUNT: the shape of such a catalog
shape() {
  awk -v name="$1" -v first="$2" -v last="$3" -v count="$4" 'BEGIN {
    print "catalog " name
    for (g = first; g <= last; g++) print "group " g ": 1-" count
  }'
}

# The 50 MB source: txc004en, groups 1000 to 1999 of 800 messages.
big=$work/big
mkdir -p "$big/catalogs/txc004en" "$big/data"
cp "$root/catalogs/txc004en/catalog.txt" "$big/catalogs/txc004en/"
group_files "$big/catalogs/txc004en" 1000 1999 800 member
shape txc004en 1000 1999 800 > "$big/data/txc004en.shape"
# A translation of it for txcpo export: the same texts.
mkdir -p "$big/catalogs/txc004fr"
cp "$root/catalogs/txc004fr/catalog.txt" "$big/catalogs/txc004fr/"
group_files "$big/catalogs/txc004fr" 1000 1999 800 member
{ echo "catalog txc004fr"; printf 'like txc004en: '; seq 1000 1999 | tr '\n' ' ' | sed 's/ $//'; echo; } \
  > "$big/data/txc004fr.shape"
bytes=$(cat "$big"/catalogs/txc004en/*.txt | wc -c)

# peak NAME COMMAND...: runs it once, prints its wall time and peak memory,
# against $bytes, and against $all_bytes too when that is set
peak() {
  what=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  read -r secs kib <<EOF
$(tail -n 1 "$work/time")
EOF
  awk -v w="$what" -v s="$secs" -v k="$kib" -v b="$bytes" -v a="${all_bytes:-0}" 'BEGIN {
    printf "  %-28s %6.2f s  %7.1f MB peak  %5.2f times the input", w, s, k / 1024, k * 1024 / b
    if (a > 0) printf ", %.2f times all it reads", k * 1024 / a
    printf "\n"
  }'
  tail -n 1 "$work/err" | sed 's/^/      last line: /'
}

echo "a source of $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }') (1,000 groups of 800 messages):"
peak "txcbuild" "$txcbuild" "$big/catalogs/txc004en" --out-dir "$work/out"
peak "txccat lint" "$txccat" lint --data "$big/data" "$big/catalogs/txc004en"
bytes=$(cat "$big"/catalogs/*/*.txt | wc -c)  # its input: the translation and English
peak "txcpo export (2 sources)" "$txcpo" export "$big/catalogs/txc004fr" "$big/catalogs/txc004en" -o "$work/fr.po"
bytes=$(wc -c < "$work/fr.po")
all_bytes=$(cat "$work/fr.po" "$big"/catalogs/*/*.txt | wc -c)
echo "its export, a PO file of $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }'), imported unchanged (the input: the PO file):"
peak "txcpo import" "$txcpo" import --data "$big/data" "$work/fr.po" "$big/catalogs/txc004fr" "$big/catalogs/txc004en"
# The first import recorded a fingerprint of each text: the next reads them too.
all_bytes=$(cat "$work/fr.po" "$big"/catalogs/*/*.txt "$big/catalogs/txc004fr/english.fingerprints" | wc -c)
peak "txcpo import, again" "$txcpo" import --data "$big/data" "$work/fr.po" "$big/catalogs/txc004fr" "$big/catalogs/txc004en"
all_bytes=

# 100,000 group files: txc004en, fr, de and it, groups 1000 to 25999, three
# messages each.
tree=$work/tree
mkdir -p "$tree/data"
for name in txc004en txc004fr txc004de txc004it; do
  mkdir -p "$tree/catalogs/$name"
  cp "$root/catalogs/$name/catalog.txt" "$tree/catalogs/$name/"
  group_files "$tree/catalogs/$name" 1000 25999 3 entry
done
shape txc004en 1000 25999 3 > "$tree/data/txc004en.shape"
for name in txc004fr txc004de txc004it; do
  { echo "catalog $name"; printf 'like txc004en: '; seq 1000 25999 | tr '\n' ' ' | sed 's/ $//'; echo; } \
    > "$tree/data/$name.shape"
done
files=$(find "$tree/catalogs" -name '[0-9]*.txt' | wc -l)
bytes=$(find "$tree/catalogs" -name '*.txt' -exec cat {} + | wc -c)
echo "a tree of $files group files in 4 catalogs:"
lint_tree() {
  peak "$1" "$txccat" lint --data "$tree/data" \
    "$tree/catalogs/txc004en" "$tree/catalogs/txc004fr" "$tree/catalogs/txc004de" "$tree/catalogs/txc004it"
}
lint_tree "txccat lint, clean"
# One group file with an error in each catalog: the rest is checked all the same.
for name in txc004en txc004fr txc004de txc004it; do
  printf 'group 26000\n1 An unknown escape \\q.\n' > "$tree/catalogs/$name/26000.txt"
done
lint_tree "txccat lint, 4 errors"

# One catalog of 100,000 files named 0.txt to 99999.txt: groups 100 to 32767
# are named right, the others are errors.
one=$work/one
mkdir -p "$one/catalogs/txc073en" "$one/data"
cp "$root/catalogs/txc073en/catalog.txt" "$one/catalogs/txc073en/"
awk -v dir="$one/catalogs/txc073en" 'BEGIN {
  for (g = 0; g < 100000; g++) {
    f = sprintf("%s/%d.txt", dir, g); printf "group %d\n1 The entry of this list.\n", g > f; close(f)
  }
}'
bytes=$(find "$one/catalogs" -name '*.txt' -exec cat {} + | wc -c)
echo "one catalog of 100000 files named by number, 32668 of them rightly:"
peak "txccat lint" "$txccat" lint --data "$one/data" "$one/catalogs/txc073en"
