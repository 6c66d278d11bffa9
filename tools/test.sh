#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once more with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"

tools/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

tools/build.sh build-sanitize -DVANTU_SANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
