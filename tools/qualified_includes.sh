#!/bin/sh
# Checks that every include of a project header in the native tools and
# their tests names its folder: the tools' headers from tools/
# ("checker/rules.h"), the tests' and the image interface from the
# repository's root ("tests/unit/fixture.h", "image/interface.h"). The
# compiler finds a header beside the including file even unqualified, so
# this names each include that relies on that, with its file and line.
#   sh tools/qualified_includes.sh SOURCE_DIR
set -eu
cd "$1"

# Generated into the build tree, from the list of catalogs.
generated=catalog_names.h

hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' tools tests) || { echo "no includes found in $1" >&2; exit 1; }
problems=$(printf '%s\n' "$hits" | while IFS= read -r hit; do
  header=$(printf '%s\n' "$hit" | sed 's/^[^:]*:[0-9]*:[^"]*"\([^"]*\)".*/\1/')
  [ "$header" = "$generated" ] && continue
  case $header in tools/*) ;; *) [ -f "tools/$header" ] || [ -f "$header" ] && continue ;; esac
  printf '%s: error: "%s" is not named from its root: tools/ for a tool'"'"'s header, the repository'"'"'s for the others\n' \
    "$(printf '%s\n' "$hit" | cut -d: -f1-2)" "$header"
done)
if [ -n "$problems" ]; then
  printf '%s\n' "$problems" >&2
  exit 1
fi
echo "$(printf '%s\n' "$hits" | wc -l) includes, each named from its root"
