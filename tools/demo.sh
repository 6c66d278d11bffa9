#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a first scan with the
# built-in simulated scanner, headless, driven by a key script (trial read of the
# whole bed, framing screen, Return, the scan written as a BMP file).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build

out="${VANTU_DEMO_DIR:-$PWD/out}"
mkdir -p "$out/tmp"
rm -f "$out/tmp/~VNTUNDO.TMP" "$out/tmp/~VNTIMAG.frm" "$out/scan.BMP"
TMP="$out/tmp" VANTU_DISPLAY=none VANTU_SCANNER=sim VANTU_KEYS="WAIT:642 RET" \
  VANTU_SCREENSHOT="$out/screen.png" \
  ./build/vantu -sb "$out/scan"
echo "Written: $out/scan.BMP (screen at the end: $out/screen.png)"
