#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says: prints
# FILE:LINE for every line that clang-format would change and exits 1 if
# there is any. With --fix, formats those files in place instead.
#
#   scripts/check-format.sh [--fix]
#
# The sources are the tracked .cpp and .h files (git ls-files): the tools,
# the tests, the benchmarks, the host stand-in and the image code. Generated
# files live in the build trees and are never tracked; assembly (.s, .inc) and
# templates (.in) are not C++ to clang-format. The style is pinned to the
# clang-format of Debian 12 (major version 14): another version lays out some
# code differently, so its verdict would not be this project's. CLANG_FORMAT
# names another binary of that version.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2; }

format=${CLANG_FORMAT:-clang-format}
want_major=14
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
version=$("$format" --version)
major=$(sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p' <<<"$version")
if [ "$major" != "$want_major" ]; then
  echo "check-format: the style is that of clang-format $want_major, not of: $version" >&2
  exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git checkout: the files to check are the tracked ones" >&2
  exit 2
fi

# Tracked C++ sources that are there (a file deleted but not yet committed is
# not checked).
files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ sources found" >&2
  exit 2
fi

# clang-format --dry-run reports each change as FILE:LINE:COLUMN: error: ...,
# followed by the line and a caret; keep one FILE:LINE per changed line.
status=0
report=$("$format" --style=file --dry-run --Werror "${files[@]}" 2>&1) || status=$?
lines=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$report" \
          | sed -E 's/^(.*):([0-9]+):[0-9]+: error: .*/\1:\2/' | uniq || true)
if [ "$status" -ne 0 ] && [ -z "$lines" ]; then
  # Not a verdict on the layout: clang-format itself failed.
  printf '%s\n' "$report" >&2
  echo "check-format: $format failed (exit $status)" >&2
  exit 2
fi
if [ -z "$lines" ]; then
  exit 0
fi

changed_files=$(sed 's/:[0-9]*$//' <<<"$lines" | sort -u)
count=$(wc -l <<<"$lines")
nfiles=$(wc -l <<<"$changed_files")
if [ "$fix" -eq 1 ]; then
  mapfile -t to_fix <<<"$changed_files"
  "$format" --style=file -i "${to_fix[@]}"
  printf '%s\n' "${to_fix[@]}" | sed 's/$/: formatted/'
  echo "check-format: formatted $nfiles files ($count places)"
  exit 0
fi
sed 's/$/: error: not laid out as .clang-format says/' <<<"$lines"
echo "check-format: $count places in $nfiles files; scripts/check-format.sh --fix formats them" >&2
exit 1
