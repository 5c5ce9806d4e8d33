#!/usr/bin/env bash
# The raw engine's and the colour engine's tests and the whole-program
# journey, built and run as the program ships: Release, no sanitizers.
# Results that depend on the optimiser or on the number of worker threads
# show here and not in the sanitized test build. It is a second build of
# nearly every library, too long for CI's budget beside the test command,
# so it is run by hand before a change to the engines lands.
#   TW_RELEASE_TEST_BUILD names the build folder (build/release-test by
#   default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_RELEASE_TEST_BUILD:-$root/build/release-test}"
jobs="$(nproc 2>/dev/null || echo 2)"
"$root/scripts/setup.sh" test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target test_fk test_chrel test_tintwell_app
cd "$build"
ctest --output-on-failure --timeout 300 -j "$jobs" --no-tests=error -R '^test_(fk|chrel)/'
# The journey alone of the application's tests, from the project root as
# CTest runs them. GoogleTest exits 0 when the test skips (no shared data)
# or the filter matches nothing, so it must have run and passed.
cd "$root"
journey=Journey.FromStartToExit
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$build/tests/source/app/test_tintwell_app" --gtest_color=no --gtest_filter="$journey" | tee "$log"
if ! grep -Eq "^\[       OK \] $journey( |$)" "$log"; then
  echo "test_release: $journey did not run and pass" >&2
  exit 1
fi
