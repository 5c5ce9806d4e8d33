#!/usr/bin/env bash
# Installs what the build needs, configures one of the CMake presets
# (CMakePresets.json) and builds it. Extra arguments go to CMake.
#   scripts/build.sh <preset> [cmake options...]   release, test, bench, fuzz
# The tree is build/<preset>; TW_BUILD_DIR names another. TW_JOBS sets the
# number of parallel jobs (Ninja's own guess otherwise), TW_TARGET one
# target to build (all by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-}"
case "$preset" in
  release) need=program ;;
  test | bench | fuzz) need="$preset" ;;
  *) echo "usage: scripts/build.sh <release|test|bench|fuzz> [cmake options...]" >&2; exit 2 ;;
esac
shift
build="${TW_BUILD_DIR:-$root/build/$preset}"
"$root/scripts/setup.sh" "$need"
cd "$root"
cmake --preset "$preset" -B "$build" "$@" >/dev/null
cmake --build "$build" ${TW_JOBS:+--parallel "$TW_JOBS"} ${TW_TARGET:+--target "$TW_TARGET"}
