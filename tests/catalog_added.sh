#!/bin/sh
# A catalog added the way every catalog is: its folder under catalogs/ (the
# fixture tests/fixtures/txc099en, with its header, a group file and its
# SHAPE) and its line in the checker's rules table, in a copy of the source
# tree, and nothing else. The scratch build must list it for the tests and
# the benchmark suite, build its image, lint its source, and run its tests:
# the image under Wine at both bases (every message looked up), its
# host-support set and math routines, and its lookup routine in the emulator.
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

cmake -S "$work/src" -B "$work/build" -DTXC_TESTS=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the configure"; }
# The images and the tools with the tests that go through every catalog.
cmake --build "$work/build" -j"$jobs" --target images txccat checker_tests hostsupport_emu_test lookup_emu_test \
  >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "the build"; }

grep -qx "$name" "$work/build/catalogs.list" || fail "catalogs.list, the benchmark suite's list, lacks $name"
[ -f "$work/build/out/$name.dll" ] || fail "no image $name.dll was built"
images=$(ls "$work/build/out"/*.dll | wc -l)
[ "$images" = "$(wc -l <"$work/build/catalogs.list")" ] || fail "$images images for $(wc -l <"$work/build/catalogs.list") catalogs"

# Its source passes lint and holds its shape.
(cd "$work/src" && "$work/build/tools/checker/txccat" lint "catalogs/$name" && "$work/build/tools/checker/txccat" shape "catalogs/$name") ||
  fail "txccat on catalogs/$name"

# Its tests are there, one set for each kind that goes through every catalog,
# and pass. The Version-Control Record test compares the record with the
# shipped build runs, which a new catalog is not one of: it is listed, not run.
ctest --test-dir "$work/build" -N -R "$name" | sed 's/  *# GetParam.*//' >"$work/tests.txt"
for kind in "image\.$name\$" "image\.$name\.rebased\$" "version_record\.$name\$" "hostsupport\.$name\$" \
            "hostsupport\.$name\.rebased\$" "math\.$name\$" "math\.$name\.rebased\$" \
            "HostSupport\..*/$name\$" "Lookup\..*/$name\$"; do
  grep -q "$kind" "$work/tests.txt" || fail "no test $kind"
done
ctest --test-dir "$work/build" -j"$jobs" --output-on-failure -E "^version_record\.$name\$" \
  -R "$name|^CatalogData\.TheRulesTableNamesTheCatalogFolders\$" >"$work/ctest.log" 2>&1 ||
  { cat "$work/ctest.log"; fail "the tests of $name"; }
grep "tests passed" "$work/ctest.log"
grep -q "CatalogData.TheRulesTableNamesTheCatalogFolders .*Passed" "$work/ctest.log" || fail "the rules table test did not run"
echo "$name: built, listed, linted and tested in the scratch build"
rm -rf "$work"
