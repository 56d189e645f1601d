#!/bin/sh
# An interrupted build, and the next one: group 2000 is added to a copy of
# txc004en and built; then it is removed and txcbuild is killed at its second
# rename, with the new tables in place and the old header beside them (the
# whole build is killed, as by a power cut). The
# next build must run txcbuild again, give the outputs of a clean run and an
# image whose lookup of (2000, 1) finds nothing, where the mixed set pointed
# the lookup past the group tables.
#   interrupted_build.sh SOURCE_DIR TXCBUILD TXCVER WINE_RUN GENERATOR SCRATCH_DIR
set -eu
src=$1 txcbuild=$2 txcver=$3 wine_run=$4 generator=$5 work=$6
rm -rf "$work"
mkdir -p "$work/catalogs"
cp -r "$src/catalogs/txc004en" "$work/catalogs/"
catalog=$work/catalogs/txc004en gen=$work/cross/gen/txc004en
printf 'group 2000\n1 Added for the test.\n' > "$catalog/2000.txt"

cmake -S "$src/cross" -B "$work/cross" -G "$generator" \
  "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchain-i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
  "-DTXCBUILD=$txcbuild" "-DTXCVER=$txcver" "-DTXC_OUT_DIR=$work/out" -DTXC_TESTS=OFF \
  "-DTXC_CATALOGS_DIR=$work/catalogs" -DTXC_ONLY=txc004en >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
build() { cmake --build "$work/cross" --target txc004en txchost >"$work/build.log" 2>&1; }
lookup() { "$wine_run" "$work/out/txchost.exe" "$work/out/txc004en.dll" "$@"; }
fail() { echo "FAIL: $*"; [ -f "$work/build.log" ] && cat "$work/build.log"; exit 1; }

build || fail "the first build"
[ "$(lookup 2000 1)" = "Added for the test." ] || fail "the first image lacks (2000, 1)"

rm "$catalog/2000.txt"
sleep 1  # a new second, so that the rules see the catalog as changed
# The whole build is killed, in a session of its own, as by a power cut: the
# build tool gets no chance to remove what the killed command wrote.
if TXC_FAULT=kill-group:rename:2 setsid -w cmake --build "$work/cross" --target txc004en txchost \
     >"$work/build.log" 2>&1; then
  fail "the build with txcbuild killed succeeded"
fi
[ ! -e "$gen/txcbuild.manifest" ] || fail "the interrupted run left its manifest"
for f in "$gen"/.*txc-tmp-*; do [ -e "$f" ] && echo "left by the killed run: $(basename "$f")"; done

build || fail "the build after the interrupted one"
grep -q "Building the catalog of txc004en" "$work/build.log" || fail "the build did not run txcbuild again"
for f in "$gen"/.*txc-tmp-*; do [ -e "$f" ] && fail "a temporary is left: $f"; done

# The outputs are those of a clean run.
"$txcbuild" "$catalog" --out-dir "$work/clean" --dump "$work/clean/messages.dump" >/dev/null
for f in catalog_data.obj catalog_config.h messages.dump; do
  cmp -s "$gen/$f" "$work/clean/$f" || fail "$f differs from a clean run's"
done

set +e
text=$(lookup 2000 1); status=$?
set -e
[ $status -eq 1 ] || fail "the lookup of (2000, 1) gave exit status $status ($text), not 1 (not found)"
expected=$(awk '$1 == 54 && $2 == 1 { print $3 }' "$work/clean/messages.dump")
[ "$(printf %s "$(lookup 54 1)" | od -An -tx1 | tr -d ' \n')" = "$expected" ] || fail "the lookup of (54, 1) is wrong"
echo "the build after the interrupted one ran txcbuild again; (2000, 1) is not found, (54, 1) is right"
rm -rf "$work"
