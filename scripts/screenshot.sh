#!/usr/bin/env bash
# Refreshes docs/screenshot.png, the README's picture: runs scripts/run.sh
# without a display (a private Xvfb) on the shared colour-chart DNG, or on
# the image given, and keeps the window it wrote.
#   scripts/screenshot.sh [photo.dng]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
image="${1:-$root/../shared/data/dng/colorchart.dng}"
[ -f "$image" ] || { echo "screenshot.sh: no image at $image" >&2; exit 1; }
env -u DISPLAY "$root/scripts/run.sh" "$image"
cp "$root/build/tintwell-screen.png" "$root/docs/screenshot.png"
echo "docs/screenshot.png refreshed"
