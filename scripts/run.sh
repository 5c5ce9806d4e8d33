#!/usr/bin/env bash
# Sets up and builds Tintwell. The desktop application is not built yet, so
# this stops after the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF
echo "Built in $root/build/release."
