#!/usr/bin/env bash
# Sets up a Debian 12 machine (if needed), builds everything and runs every
# test: the tools' own tests natively, the images' under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# CI (the environment variable CI set) builds with warnings as errors and
# with the sanitizers.
ci=OFF
if [ -n "${CI:-}" ]; then ci=ON; fi
cmake -S . -B build -DTXC_TESTS=ON -DTXC_WERROR="$ci" -DTXC_SANITIZE="$ci"
cmake --build build -j"$(nproc)"
ctest --test-dir build -j"$(nproc)" --output-on-failure
