#!/usr/bin/env bash
# Longer seeded walks of the editor than CI runs: every seed given is a walk
# of editor actions on the demo scene in a real window (its own Xvfb, input
# through XTest) on one live Data View, checked after every action: the
# rollout pane against the selection and its rollouts against the blocks
# their items hold, the view against itself covered and uncovered; every
# few actions and at the end against the Data View closed and opened again;
# the particles across each save and reload; an Expose Parameters window
# kept open through the walk against a fresh one after every action. Each
# walk prints how many times each kind of action did what it is for (Make
# Unique on an instance, Paste Instanced ...). A failing walk prints its seed
# and the shortest prefix of actions that fails (WALK_SHRINK=0: not
# shortened); a walk that hangs, the step its alarm ended. The pictures of a
# failing comparison lie in build/test-output/walk/<pid>/. The fixed row of
# cuts, pastes over a selection and groups (about a minute) runs here too.
# A walk of 60 actions takes about three minutes; walks in several shells at
# once each get an X server of their own.
#
#   scripts/walk.sh 1 2 3           walks of 40 actions for seeds 1, 2 and 3
#   scripts/walk.sh $(seq 100 140)  a range of seeds
#   WALK_LENGTH=80 scripts/walk.sh 7
#
# Builds the edit test program in build/ (the CI configuration) when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$#" -eq 0 ]; then
    echo "usage: scripts/walk.sh SEED [SEED ...]" >&2
    exit 2
fi
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVA_SANITIZE=ON -DZAVA_BUILD_TESTS=ON -DZAVA_QUICK_BUILD=ON
fi
cmake --build build -j "${WALK_JOBS:-4}" --target integration_edit_tests CorvaneSubops CorvaneKestrum

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8
export ZAVA_THREADS=${ZAVA_THREADS:-2}
export ZAVA_TEST_NAME=walk
export EDITOR_WALK_SEEDS="$*"
export EDITOR_WALK_LENGTH=${WALK_LENGTH:-40}
if [ -n "${WALK_SHRINK:-}" ]; then export EDITOR_WALK_SHRINK=$WALK_SHRINK; fi
program=$(find build -name integration_edit_tests -type f -perm -u+x | head -n 1)
exec "$program" --gtest_filter='EditorWalk.Seeded*:EditorWalk.CutPaste*'
