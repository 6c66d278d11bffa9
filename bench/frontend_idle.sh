#!/usr/bin/env bash
# Processor time of one minute on the framing screen with no key, in the
# window front end (under a virtual X server) and in the terminal front end.
# Usage: bench/frontend_idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-60}"
cmake --build "$build" --target vantu bench_frontend_idle >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/bench_frontend_idle" window "$seconds"
"$build/bench_frontend_idle" terminal "$seconds"
