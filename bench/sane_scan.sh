#!/usr/bin/env bash
# A whole-bed colour scan at -r32 (32 dots per mm, 3200 x 5120 pixels) through
# SANE's test backend, beside scanimage taking the same window at the same
# resolution to PNM, in one run. The scanner model reads at 800 dots per 10 cm
# (203.2 dpi), which the test backend gives as 204 dpi over the window
# 0..101 x 0..161 mm (the bed and one pixel more, to whole millimetres); the
# program makes three such scans (green, red, blue), scanimage one.
# Targets: peak memory at most 32 MB, time at most 4 x scanimage's + 1 s.
# Usage: bench/sane_scan.sh [BUILD_DIR] [TEST_PICTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
picture="${2:-Grid}"
cmake --build "$build" --target vantu >/dev/null
vantu="$(cd "$build" && pwd)/vantu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sane" "$work/tmp" "$work/out"
echo test > "$work/sane/dll.conf"  # SANE's test backend and no other
printf '[PROG_NAME] Vantu.exe version0.32\nreso\t32000,32000\nsize\t3200,5120\npos\t0,0\nlen\t6400,10240\n' \
  > "$work/tmp/~VNTUNDO.TMP"

seconds() { date +%s.%N; }

t0=$(seconds)
/usr/bin/time -f "%M" -o "$work/scanimage.kb" env SANE_CONFIG_DIR="$work/sane" \
  scanimage -d test:0 --mode Color --depth 8 --resolution 204 -l 0 -t 0 -x 101 -y 161 \
  --test-picture "$picture" --format=pnm > "$work/out/scanimage.pnm"
t1=$(seconds)
/usr/bin/time -f "%M" -o "$work/vantu.kb" env -i PATH="$PATH" HOME="$work" TMP="$work/tmp" \
  SANE_CONFIG_DIR="$work/sane" VANTU_DISPLAY=none VANTU_SCANNER=sane:test:0 \
  VANTU_SANE_OPTIONS="test-picture=$picture" VANTU_KEYS=RET \
  "$vantu" -ps- -r32 -sb "$work/out/vantu" > /dev/null 2> "$work/vantu.err" || {
    echo "vantu failed:"; tail -5 "$work/vantu.err"; exit 1; }
t2=$(seconds)

scan_s=$(echo "$t1 - $t0" | bc -l)
vantu_s=$(echo "$t2 - $t1" | bc -l)
scan_kb=$(tail -1 "$work/scanimage.kb")
vantu_kb=$(tail -1 "$work/vantu.kb")
limit_s=$(echo "4 * $scan_s + 1" | bc -l)
printf 'scanimage  %6.3f s  %6d KB peak  %s (%s bytes)\n' "$scan_s" "$scan_kb" scanimage.pnm "$(stat -c %s "$work/out/scanimage.pnm")"
printf 'vantu      %6.3f s  %6d KB peak  %s (%s bytes)\n' "$vantu_s" "$vantu_kb" vantu.BMP "$(stat -c %s "$work/out/vantu.BMP")"
ok=yes
if [ "$vantu_kb" -gt $((32 * 1024)) ]; then ok=no; echo "peak memory above 32 MB"; fi
if [ "$(echo "$vantu_s > $limit_s" | bc -l)" = 1 ]; then ok=no; printf 'time above 4 x scanimage + 1 s (%.3f s)\n' "$limit_s"; fi
echo "targets met: $ok"
