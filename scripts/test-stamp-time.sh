#!/usr/bin/env bash
# Builds everything a second time, given a new build time in the last
# seconds of a day (23:59:58 UTC), where the file time five seconds later
# would fall on the next day, and runs the tests there. The fuzz runs and the
# benchmark smoke run read no image of the build and are left to the first
# run. CI runs this after scripts/test.sh.
#   scripts/test-stamp-time.sh [BUILD_DIR]      default build-stamp-time/
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-stamp-time}
stamp_time=$(date -u -d '2016-08-09 23:59:58' +%s)
cmake -S . -B "$dir" -DTXC_TESTS=ON -DTXC_STAMP_TIME="$stamp_time"
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure -E '^fuzz\.|^bench\.smoke$'
