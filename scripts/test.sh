#!/usr/bin/env bash
# Sets up a Debian 12 machine (if needed), builds everything and runs every
# test: the tools' own tests natively, the images' under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# CI (the environment variable CI set) builds with warnings as errors and
# with the sanitizers.
. scripts/ci-options.sh
cmake -S . -B build -DTXC_TESTS=ON "${ci_options[@]}"
cmake --build build -j"$(nproc)"
ctest --test-dir build -j"$(nproc)" --output-on-failure
