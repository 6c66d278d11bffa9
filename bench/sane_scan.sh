#!/usr/bin/env bash
# Whole-bed colour scans at -r32 (32 dots per mm, 3200 x 5120 pixels) through
# SANE's test backend, each beside scanimage taking the same device windows at
# the same resolutions, one run each:
#  1. a quick device: the program's one device scan beside scanimage's one
#     scan of the same window;
#  2. a slow device (read-delay=yes;read-delay-duration=100000), which the test
#     backend makes about 1 s a page: the program's trial read and scan beside
#     scanimage's preview of the bed plus its scan of the window;
#  3. the same, about 5 s a page: the backend's delay comes once per 64 KB it
#     hands over (read-limit=yes;read-limit-size=65536) and its colour pattern
#     is drawn for each page (test picture "Color pattern").
# The scanner model reads at 800 dots per 10 cm (203.2 dpi), which the test
# backend gives as 204 dpi over the window 0..101 x 0..161 mm (the bed and one
# pixel more, to whole millimetres); the trial read, 400 dots across the bed's
# 10 cm, as 102 dpi over the same window.
# Peak memory is that of the program and its SANE helper together (the
# largest of each, added up).
# Targets: on the slow devices at most 1.3 x scanimage's time; at most 32 MB together.
# Usage: bench/sane_scan.sh [BUILD_DIR] [TEST_PICTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
picture="${2:-Grid}"
cmake --build "$build" --target vantu vantu-sane >/dev/null
vantu="$(cd "$build" && pwd)/vantu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sane" "$work/out"
echo test > "$work/sane/dll.conf"  # SANE's test backend and no other

seconds() { date +%s.%N; }
slow="read-delay=yes;read-delay-duration=100000"

# scanimage of a window at a resolution, with the test backend's extra options.
scanimage_window() { # OUT DPI OPTIONS...
  local out="$1" dpi="$2"
  shift 2
  SANE_CONFIG_DIR="$work/sane" scanimage -d test:0 --mode Color --depth 8 --resolution "$dpi" \
    -l 0 -t 0 -x 101 -y 161 --test-picture "$picture" "$@" --format=pnm > "$out"
}

# The program, headless, with its helper's peak memory beside its own.
# Args: NAME SANE_OPTIONS KEYS VANTU_ARGS...
run_vantu() {
  local name="$1" options="$2" keys="$3"
  shift 3
  rm -rf "$work/tmp"
  mkdir -p "$work/tmp"
  printf '[PROG_NAME] Vantu.exe version0.32\nreso\t32000,32000\nsize\t3200,5120\npos\t0,0\nlen\t6400,10240\n' \
    > "$work/tmp/~VNTUNDO.TMP"
  # The helper's peak: sampled from its /proc entry while the run goes on.
  : > "$work/$name.helper.kb"
  env -i PATH="$PATH" HOME="$work" TMP="$work/tmp" SANE_CONFIG_DIR="$work/sane" VANTU_DISPLAY=none \
    VANTU_SCANNER=sane:test:0 VANTU_SANE_OPTIONS="$options" VANTU_KEYS="$keys" \
    /usr/bin/time -f "%M" -o "$work/$name.kb" "$vantu" "$@" > /dev/null 2> "$work/$name.err" &
  local runner=$! peak=0 hwm
  while kill -0 "$runner" 2>/dev/null; do
    # time(1) runs the program, which runs its helper.
    for program in $(pgrep -x -P "$runner" vantu || true); do
      for helper in $(pgrep -x -P "$program" vantu-sane || true); do
        hwm="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$helper/status" 2>/dev/null || true)"
        if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak="$hwm"; fi
      done
    done
    sleep 0.02
  done
  wait "$runner" || { echo "vantu failed:"; tail -5 "$work/$name.err"; exit 1; }
  echo "$peak" > "$work/$name.helper.kb"
}

report() { # LABEL SCANIMAGE_S VANTU_S NAME
  local label="$1" scan_s="$2" vantu_s="$3" name="$4"
  local vantu_kb helper_kb
  vantu_kb="$(tail -1 "$work/$name.kb")"
  helper_kb="$(cat "$work/$name.helper.kb")"
  printf '%-26s scanimage %7.3f s   vantu %7.3f s (%.2f x)   vantu %6d KB + helper %6d KB = %6d KB\n' \
    "$label" "$scan_s" "$vantu_s" "$(echo "$vantu_s / $scan_s" | bc -l)" "$vantu_kb" "$helper_kb" \
    $((vantu_kb + helper_kb))
  together_kb=$((vantu_kb + helper_kb))
}

ok=yes

# 1. The quick device: one scan each.
t0=$(seconds)
scanimage_window "$work/out/scanimage.pnm" 204
t1=$(seconds)
run_vantu quick "test-picture=$picture" RET -ps- -r32 -sb "$work/out/quick"
t2=$(seconds)
report "quick device, the scan" "$(echo "$t1 - $t0" | bc -l)" "$(echo "$t2 - $t1" | bc -l)" quick
if [ "$together_kb" -gt $((32 * 1024)) ]; then ok=no; echo "peak memory above 32 MB"; fi

# The slow devices: the trial read and the scan, beside scanimage's preview and scan.
# Args: LABEL NAME TEST_PICTURE BACKEND_OPTIONS (as VANTU_SANE_OPTIONS has them)
slow_device() {
  local label="$1" name="$2" test_picture="$3" options="$4" flags=() pair
  IFS=';' read -ra pairs <<< "$options"
  for pair in "${pairs[@]}"; do flags+=("--${pair%%=*}=${pair#*=}"); done
  local t0 t1 t2 scan_s vantu_s
  t0=$(seconds)
  picture="$test_picture" scanimage_window "$work/out/$name-preview.pnm" 102 "${flags[@]}"
  picture="$test_picture" scanimage_window "$work/out/$name.pnm" 204 "${flags[@]}"
  t1=$(seconds)
  run_vantu "$name" "test-picture=$test_picture;$options" "WAIT:642 RET" -r32 -sb "$work/out/$name"
  t2=$(seconds)
  scan_s="$(echo "$t1 - $t0" | bc -l)"
  vantu_s="$(echo "$t2 - $t1" | bc -l)"
  report "$label" "$scan_s" "$vantu_s" "$name"
  if [ "$together_kb" -gt $((32 * 1024)) ]; then ok=no; echo "peak memory above 32 MB"; fi
  if [ "$(echo "$vantu_s > 1.3 * $scan_s" | bc -l)" = 1 ]; then ok=no; echo "time above 1.3 x scanimage's"; fi
}

# 2. About 1 s a page, with the chosen test picture.
slow_device "slow device, 1 s a page" slow "$picture" "$slow"
# 3. About 5 s a page.
slow_device "slow device, 5 s a page" slower "Color pattern" "$slow;read-limit=yes;read-limit-size=65536"
echo "targets met: $ok"
