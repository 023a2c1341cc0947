#!/usr/bin/env bash
# Sets a fresh Debian machine up (the packages of scripts/setup.sh, a build
# with the sanitizers into build/) and runs the demo particle scene. Extra
# arguments go to "zavahost demo", e.g. "scripts/demo.sh --frames 50 --save /tmp/d.zvs".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVA_SANITIZE=ON -DZAVA_BUILD_TESTS=ON
cmake --build build -j "$(nproc)" --target zavahost_program CorvaneSubops CorvaneKestrum
export LC_ALL=C.UTF-8
exec build/bin/zavahost demo "$@"
