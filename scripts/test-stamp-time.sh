#!/usr/bin/env bash
# Builds everything a second time, given a new build time in the last
# seconds of a day (23:59:58 UTC), where the file time five seconds later
# would fall on the next day, and runs every test there. CI runs this after
# scripts/test.sh, and it builds as that does: with the environment variable
# CI set, warnings are errors and the sanitizers are on.
#   scripts/test-stamp-time.sh [BUILD_DIR]      default build-stamp-time/
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, if set, limit the
# jobs (default: one for each processor).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-stamp-time}
. scripts/ci-options.sh
stamp_time=$(date -u -d '2016-08-09 23:59:58' +%s)
cmake -S . -B "$dir" -DTXC_TESTS=ON -DTXC_STAMP_TIME="$stamp_time" "${ci_options[@]}"
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir "$dir" -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" --output-on-failure
