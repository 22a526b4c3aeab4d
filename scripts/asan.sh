#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UBSan and runs them all,
# including host blocks of 1024, 1300 and 8192 samples and the hostile-state
# tests. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELN_SANITIZE=address,undefined \
      -DZELN_BUILD_BENCH=OFF
cmake --build "$build" --target zeln_tests -j "$(nproc)"

test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    "$build/tests/zeln_tests"
