#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cpp) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/ (or $FUZZ_BUILD_DIR), then runs
# each for a bounded number of inputs ($FUZZ_RUNS, default 20000), starting from
# its seed corpus in fuzz/corpus/<target>/. New inputs go to a scratch corpus,
# never into the repository; a crash leaves its input in build-fuzz/artifacts/
# and fails the script. Usage: tools/fuzz.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
runs="${FUZZ_RUNS:-20000}"

CC=clang CXX=clang++ cmake -S . -B "$dir" -DVANTU_FUZZ=ON -DVANTU_FRONTENDS=OFF -DVANTU_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_all

# The longest input of each target: the option line a little beyond its limit,
# the preview picture beyond its 128000 bytes, scanner traffic of a few lines.
max_len() {
  case "$1" in
    option_line) echo 9000 ;;
    preview_file) echo 131072 ;;
    data_block | scan_passes) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

mkdir -p "$dir/artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for t in "${targets[@]}"; do
  echo "== fuzz_$t: $runs inputs"
  mkdir -p "$scratch/$t"
  log="$scratch/$t.log"
  status=0
  "$dir/fuzz_$t" -runs="$runs" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=4096 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "$scratch/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|Done )' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz_$t failed (status $status); its input is in $dir/artifacts/" >&2
    exit 1
  fi
done
