#!/usr/bin/env bash
# Builds the plug-in, the headless host and the tests, and runs the
# whole test suite, then the tests in which threads share data under
# ThreadSanitizer (scripts/tsan.sh). Tests write user files only below a
# temporary HOME.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZELN_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELN_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
(cd "$build" && HOME="$test_home" ctest --output-on-failure -j "$(nproc)")

scripts/tsan.sh
