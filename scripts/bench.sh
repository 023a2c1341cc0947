#!/usr/bin/env bash
# Build an optimised tree and run every benchmark in bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVA_BUILD_TESTS=OFF -DZAVA_BUILD_BENCH=ON
cmake --build build-release -j "$(nproc)"
for b in build-release/bin/*_bench; do
    [ -x "$b" ] || continue
    echo "== $b"
    "$b" "$@"
done
