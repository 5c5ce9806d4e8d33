#!/usr/bin/env bash
# Sets up, checks the includes (the module table's rule; then that each file
# includes the standard headers it uses, which a compile with the standard
# headers precompiled cannot show), builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in parallel, one job per
# core it may use (the sanitized compiles are large: more jobs than cores
# only add memory).
#   TW_TEST_BUILD names the build folder (build/test by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_TEST_BUILD:-$root/build/test}"
jobs="$(nproc 2>/dev/null || echo 2)"
"$root/scripts/setup.sh"
python3 "$root/scripts/check_includes.py"
python3 "$root/scripts/check_std_includes.py" --self-test
python3 "$root/scripts/check_std_includes.py"
TW_JOBS="$jobs" "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON -DTW_BUILD_TESTS=ON
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure --timeout 300 -j "$jobs"
