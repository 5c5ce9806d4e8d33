#!/usr/bin/env bash
# Sets up, configures and builds Tintwell. Extra arguments go to CMake.
#   scripts/build.sh [build-dir] [cmake options...]
# TW_JOBS sets the number of parallel jobs (Ninja's own guess otherwise).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${1:-$root/build/release}"
shift || true
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" ${TW_JOBS:+--parallel "$TW_JOBS"}
