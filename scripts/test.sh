#!/usr/bin/env bash
# The test command (CI runs it through .ci/run): installs what the tests
# need, checks the includes and the layout, builds the `test` preset
# (AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors),
# checks its objects' calls between folders and runs every test in
# parallel, one job per core it may use (the sanitized compiles are large:
# more jobs than cores only add memory).
#   TW_TEST_BUILD names the build folder (build/test by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TW_TEST_BUILD:-$root/build/test}"
jobs="$(nproc 2>/dev/null || echo 2)"
cd "$root"

# 1. The packages the tests need.
scripts/setup.sh test
# 2. The module table's include rule; then that each file includes the
#    standard headers it uses, which a compile with the standard headers
#    precompiled cannot show.
python3 scripts/check_includes.py
python3 scripts/check_std_includes.py --self-test
python3 scripts/check_std_includes.py
#    The layout of every C and C++ file (.clang-format).
scripts/check_format.sh
# 3. The sanitized build.
cmake --preset test -B "$build" >/dev/null
cmake --build "$build" --parallel "$jobs"
# 4. The folder orders at link level: what each folder's objects call.
python3 scripts/check_links.py --build "$build"
# 5. Every test (GoogleTest shards, fuzz replays, the install test) of
#    "$build", with the test preset's settings (sanitizer options, output on
#    failure, timeout; a run that finds no test fails). `ctest --preset`
#    would run build/test's tests whatever folder it is given.
python3 scripts/ctest_preset.py test "$build" -j "$jobs"
