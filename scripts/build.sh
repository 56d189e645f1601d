#!/usr/bin/env bash
# Sets up a Debian 12 machine (if needed) and builds the ten message images
# into build/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DTXC_TESTS=OFF
cmake --build build -j"$(nproc)"
ls build/out/*.dll
