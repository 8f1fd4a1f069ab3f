#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR [OUTPUT_FOLDER]]: pictures of the program's windows (PNG) made on an
# X server of their own (xvfb-run): the main window idle, converting with its preview, recording,
# playing a movie, the Option dialog and the About dialog. The build needs FRAMZEL_APP=ON;
# the screenshot program is built here if it is missing. Default: build/ and screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/screenshots}
cmake --build "$build" --target framzel_app_screenshots
mkdir -p "$out"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/framzel_app_screenshots" "$out"
ls -l "$out"/*.png
