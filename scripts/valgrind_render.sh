#!/usr/bin/env bash
# Renders the shared camera DNG at 256 pixels wide (a reduced render, with
# capture sharpening), at full size on eight threads, and at 256 pixels
# wide through a shared camera profile with a hue/saturation map and a
# look table (with noise reduction, clarity and sharpening) under valgrind
# in a Release build, and fails on any error valgrind reports: a stage that
# reads samples no stage wrote shows up here even when the results are
# thrown away. It fails too when any of the renders did not run and pass.
#   scripts/valgrind_render.sh [build-dir]
# TW_JOBS sets the number of parallel jobs of the build (3 by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release-tests}"
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${TW_JOBS:-3}" --target test_fk
tests=(RenderRealData.AReducedRenderOfTheChart RenderRealData.AFullSizeRenderOfTheChart
  RenderRealData.AReducedRenderThroughAProfileWithAHueSatMap)
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
valgrind --error-exitcode=1 --track-origins=yes --errors-for-leak-kinds=none \
  "$build/tests/fk/test_fk" --gtest_color=no --gtest_filter="$(IFS=:; echo "${tests[*]}")" |
  tee "$log"
# GoogleTest exits 0 when a test skips (no shared camera DNG) or the filter
# matches nothing: each render must have run and passed.
for test in "${tests[@]}"; do
  if ! grep -Eq "^\[       OK \] $test( |$)" "$log"; then
    echo "valgrind_render: $test did not run and pass" >&2
    exit 1
  fi
done
