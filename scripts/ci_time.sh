#!/usr/bin/env bash
# Times the test command as CI runs it on a small machine: cold (no ccache,
# a fresh build folder), pinned to two cores. Prints the build and test
# times and the machine's load before and after, since other work on the
# machine slows the figure.
#   scripts/ci_time.sh [cores]     cores as taskset takes them (default 0,1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="${1:-0,1}"
mkdir -p "$root/build"
build="$(mktemp -d "$root/build/ci_time.XXXXXX")"
trap 'rm -rf "$build"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "cores $cores, load before: $(load)"
start=$(date +%s)
CCACHE_DISABLE=1 TW_TEST_BUILD="$build" taskset -c "$cores" "$root/scripts/test.sh" \
  > "$build.log" 2>&1 || { tail -40 "$build.log"; echo "test command failed (log: $build.log)"; exit 1; }
end=$(date +%s)
# The build's share: first compile started to last step ended.
build_secs=$(awk '!/^#/ { if (min == "" || $1 < min) min = $1; if ($2 > max) max = $2 }
                  END { printf "%d", (max - min) / 1000 }' "$build/.ninja_log")
total=$((end - start))
echo "load after: $(load)"
printf 'total %dm%02ds, build %dm%02ds, rest (set-up, configure, tests) %dm%02ds\n' \
  $((total / 60)) $((total % 60)) $((build_secs / 60)) $((build_secs % 60)) \
  $(((total - build_secs) / 60)) $(((total - build_secs) % 60))
# Kept for a look at where the time went (one line per step, times in ms).
cp "$build/.ninja_log" "$root/build/ci_time.ninja_log"
rm -f "$build.log"
