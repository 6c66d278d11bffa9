#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once in a Release build, once more with AddressSanitizer and
# UndefinedBehaviorSanitizer; then every fuzz target for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"

# Warnings are errors here (the option is off by default, so that users' builds
# with other compilers or flags do not fail on them).
tools/build.sh build -DVANTU_WERROR=ON
(cd build && ctest --output-on-failure -j"$jobs")

# The Release build (-O3) warns differently: it must build and pass too.
tools/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVANTU_WERROR=ON
(cd build-release && ctest --output-on-failure -j"$jobs")
# What it installs: cmake --install into a scratch prefix, then the Debian
# package installed with dpkg, run, and removed.
tools/check-install.sh build-release

tools/build.sh build-sanitize -DVANTU_SANITIZE=ON -DVANTU_WERROR=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# Every fuzz target for a bounded number of inputs (clang, libFuzzer, ASan and UBSan).
tools/fuzz.sh
