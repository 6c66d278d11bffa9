#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build,
# once in a Release build, once more with AddressSanitizer and
# UndefinedBehaviorSanitizer; the tests of the file-moving layers once with
# ThreadSanitizer; then every fuzz target for a bounded number of inputs.
# Ends with one summary line: what ran, what passed, the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
ran=()   # each step that has run, with what passed
step=""  # the step running now
summary() {
  local status=$? verdict="all passed" took=$((SECONDS - started))
  [ "$status" -eq 0 ] || verdict="FAILED in ${step:-the set-up} (status $status)"
  local done_list="nothing"
  if [ ${#ran[@]} -gt 0 ]; then
    done_list="$(printf '%s, ' "${ran[@]}")"
    done_list="${done_list%, }"
  fi
  echo "test.sh: $done_list; $verdict; $((took / 60)) min $((took % 60)) s"
}
trap summary EXIT

# Runs the tests of the build in DIR (the environment assignments after it
# apply), and records them as NAME with how many passed.
suite() {
  local name="$1" dir="$2"
  shift 2
  step="the $name tests"
  (cd "$dir" && env "$@" ctest --output-on-failure -j"$jobs") | tee "$dir/ctest-last.log"
  local total
  total="$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$dir/ctest-last.log" | tail -n 1)"
  ran+=("$name ${total:-?}/${total:-?}")
}

step="installing what is missing"
tools/install-deps.sh
jobs="$(nproc)"

# Warnings are errors here (the option is off by default, so that users' builds
# with other compilers or flags do not fail on them).
step="the normal build"
tools/build.sh build -DVANTU_WERROR=ON
suite normal build

# The Release build (-O3) warns differently: it must build and pass too.
step="the Release build"
tools/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVANTU_WERROR=ON
suite Release build-release
# What it installs: cmake --install into a scratch prefix, then the Debian
# package installed with dpkg, run, and removed.
step="the install and package check"
tools/check-install.sh build-release
ran+=("install and .deb")

step="the ASan+UBSan build"
tools/build.sh build-sanitize -DVANTU_SANITIZE=ON -DVANTU_WERROR=ON
suite ASan+UBSan build-sanitize ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1

# The host, bank, writer and scan tests under ThreadSanitizer, with assertions
# on, each program on its own, side by side: the layers that move the
# picture's bytes through files, where threads would meet. A forked child of a
# threaded test process goes on running (die_after_fork=0).
step="the ThreadSanitizer tests"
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
ran+=("ThreadSanitizer ${#tsan_tests[@]}/${#tsan_tests[@]} programs")

# Every fuzz target for a bounded number of inputs (clang, libFuzzer, ASan and UBSan).
step="the fuzz targets"
tools/fuzz.sh
ran+=("fuzz $(ls fuzz/*_fuzz.cpp | wc -l) targets")
