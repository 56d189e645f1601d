#!/bin/sh
# A catalog added the way every catalog is: its folder under catalogs/ (the
# fixture tests/fixtures/txc099en, with its header, a group file and its
# SHAPE) and its line in the checker's rules table, in a copy of the source
# tree, and nothing else. The scratch build must list it for the tests and
# the benchmark suite, build its image, lint its source, and run its tests:
# the image under Wine at both bases (every message looked up), its
# host-support set and its math routines.
#   catalog_added.sh SOURCE_DIR SCRATCH_DIR JOBS
set -eu
src=$1 work=$2 jobs=$3 name=txc099en
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/src"

# The source tree as it stands, tracked and new files alike, without build trees.
command -v git >/dev/null && git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "SKIP: $src is not a git work tree"; exit 77; }
(cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
  tar -xf - -C "$work/src"
[ ! -e "$work/src/catalogs/$name" ] || fail "the source tree has a $name already"

# The folder, and the line.
cp -r "$src/tests/fixtures/$name" "$work/src/catalogs/$name"
table=$work/src/tools/checker/catalogs.cpp
sed -i "/^ *const Line lines\[\] = {\$/a\\        english(\"$name\")," "$table"
[ "$(diff "$src/tools/checker/catalogs.cpp" "$table" | grep -c '^>')" = 1 ] || fail "the rules table did not take one line"

# The native side: the tools. The cross project is
# configured as the top-level one configures it, and builds the new image
# and the Wine test programs only: the others are the source tree's own.
cmake -S "$work/src" -B "$work/build" -DTXC_TESTS=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the configure"; }
cmake --build "$work/build" -j"$jobs" --target txccat txcbuild txcver txcslot \
  >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "the native build"; }
cross=$work/build/cross
cmake -S "$work/src/cross" -B "$cross" "-DCMAKE_TOOLCHAIN_FILE=$work/src/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Release "-DTXCBUILD=$work/build/txcbuild" "-DTXCVER=$work/build/txcver" \
  "-DTXCSLOT=$work/build/txcslot" "-DTXC_OUT_DIR=$work/build/out" -DTXC_TESTS=ON >>"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the configure of the cross project"; }
cmake --build "$cross" -j"$jobs" --target "$name" txchost image_test hostsupport_test math_test version_record_test \
  >>"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "the cross build"; }

grep -qx "$name" "$work/build/catalogs.list" || fail "catalogs.list, the benchmark suite's list, lacks $name"
grep -q "\"$name\"" "$work/build/generated/catalog_names.h" || fail "the tests' list of catalogs lacks $name"
[ -f "$work/build/out/$name.dll" ] || fail "no image $name.dll was built"
# The cross project has an image target for every catalog of the list.
cmake --build "$cross" --target help >"$work/targets.txt"
for catalog in $(cat "$work/build/catalogs.list"); do
  grep -q "[ .]$catalog\$" "$work/targets.txt" || fail "the cross project has no target $catalog"
done

# Its source passes lint and holds its shape.
(cd "$work/src" && "$work/build/tools/checker/txccat" lint "catalogs/$name" && "$work/build/tools/checker/txccat" shape "catalogs/$name") ||
  fail "txccat on catalogs/$name"

# Its tests are there, one set for each kind that goes through every catalog,
# and pass. The Version-Control Record test compares the record with the
# shipped build runs, which a new catalog is not one of: it is listed, not run.
ctest --test-dir "$cross" -N -R "$name" >"$work/tests.txt"
for kind in "image\.$name\$" "image\.$name\.rebased\$" "version_record\.$name\$" "hostsupport\.$name\$" \
            "hostsupport\.$name\.rebased\$" "math\.$name\$" "math\.$name\.rebased\$"; do
  grep -q "$kind" "$work/tests.txt" || fail "no test $kind"
done
ctest --test-dir "$cross" -j"$jobs" --output-on-failure -E "^version_record\.$name\$" -R "$name" \
  >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; fail "the tests of $name"; }
grep "tests passed" "$work/ctest.log"
echo "$name: built, listed, linted and tested in the scratch build"
rm -rf "$work"
