#!/usr/bin/env bash
# Sets a fresh Debian machine up (the packages of scripts/setup.sh, the
# optimised tree that scripts/bench.sh uses, in build-release/) and runs the
# demo particle scene, so the times it prints are the system's real speed
# (the tests' sanitizer build runs several times slower). Extra arguments go
# to "zavahost demo", e.g. "scripts/demo.sh --frames 50 --save /tmp/d.zvs".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVA_BUILD_TESTS=OFF -DZAVA_BUILD_BENCH=ON
cmake --build build-release -j "$(nproc)" --target zavahost_program CorvaneSubops CorvaneKestrum
export LC_ALL=C.UTF-8
exec build-release/bin/zavahost demo "$@"
