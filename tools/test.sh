#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once in a Release build, once more with AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests of the layers with threads once with
# ThreadSanitizer; then every fuzz target for a bounded number of inputs.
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

# The file layer's threads under ThreadSanitizer, with assertions on (so the
# file layer's rule of one job on a path at a time is checked too): the host,
# bank, writer and scan tests, each program on its own, side by side. A forked
# child of a threaded test process goes on running (die_after_fork=0).
tsan_tests=(test_host test_banks test_writers test_scan)
cmake -S . -B build-tsan -DVANTU_TSAN=ON -DVANTU_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
pids=()
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="die_after_fork=0 halt_on_error=1" build-tsan/"$t" --gtest_brief=1 >build-tsan/"$t".log 2>&1 &
  pids+=($!)
done
tsan_failed=0
for k in "${!pids[@]}"; do
  if ! wait "${pids[$k]}"; then
    cat build-tsan/"${tsan_tests[$k]}".log
    tsan_failed=1
  fi
done
[ "$tsan_failed" = 0 ] || { echo "ThreadSanitizer: a test failed" >&2; exit 1; }

# Every fuzz target for a bounded number of inputs (clang, libFuzzer, ASan and UBSan).
tools/fuzz.sh
