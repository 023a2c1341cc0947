#!/usr/bin/env bash
# Set up the machine, build everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVA_SANITIZE=ON -DZAVA_BUILD_TESTS=ON -DZAVA_QUICK_BUILD=ON
cmake --build build -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8
# The per-particle loops split large containers over this many threads; two
# make the suite run the parallel paths on any machine.
export ZAVA_THREADS=${ZAVA_THREADS:-2}
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
