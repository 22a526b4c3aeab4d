#!/usr/bin/env bash
# Builds the library with ThreadSanitizer, and a test binary of just the test
# files that hold concurrency tests, then runs the tests in which threads share
# data: the hand-over toolkit and the debug log (Handover.*, DebugLog*),
# and every test named *Concurrent* or *WhileAudioRuns* (display buffers, saves
# while the audio thread records, host saves during recorded waveform-screen
# drags, piano-roll edits while the note sequencer plays, module panels reading
# the LFO, envelope, cache and step values, magnet macro grab tables changing
# owners). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZELN_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELN_SANITIZE=thread \
      -DZELN_BUILD_BENCH=OFF
cmake --build "$build" --target zeln_concurrency_tests -j "$(nproc)"

test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$build/tests/zeln_concurrency_tests" --gtest_filter='Handover.*:DebugLog*:*Concurrent*:*WhileAudioRuns*'
