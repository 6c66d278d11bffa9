#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once more with AddressSanitizer and UndefinedBehaviorSanitizer; then every
# fuzz target for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"

tools/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

tools/build.sh build-sanitize -DVANTU_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# Every fuzz target for a bounded number of inputs (clang, libFuzzer, ASan and UBSan).
tools/fuzz.sh
