#!/usr/bin/env bash
# Builds the program (the release preset) and starts Tintwell with the
# arguments given (a DNG image to open, for one):
#   scripts/run.sh [photo.dng]
# With a display (DISPLAY set) Tintwell opens there. Without one (a fresh
# server, CI) it runs on a private Xvfb display: once its main window has
# drawn, the screen is read back (xwd) and written as
# build/tintwell-screen.png, and the program is ended with its own Exit key.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

"$root/scripts/setup.sh" run
(cd "$root" && cmake --preset release >/dev/null)
cmake --build "$build" --target tintwell
exe="$build/program/tintwell"

if [ -n "${DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi

# No display: a private one, on the first free display number.
number=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    number=$n
    break
  fi
done
if [ -z "$number" ]; then
  echo "run.sh: no free display number for Xvfb" >&2
  exit 1
fi
display=":$number"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# -br: a black root, so anything drawn shows against it.
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$number" ] && break
  sleep 0.1
done
if [ ! -e "/tmp/.X11-unix/X$number" ]; then
  echo "run.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

echo "No display: running Tintwell on a private X display ($display)."
DISPLAY="$display" "$exe" "$@" >"$work/tintwell.log" 2>&1 &
app_pid=$!

# Drawn: part of the screen is lit, and it looks the same twice running.
drawn=""
previous=""
for _ in $(seq 1 150); do
  sleep 0.2
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "run.sh: Tintwell ended before its window drew:" >&2
    cat "$work/tintwell.log" >&2
    exit 1
  fi
  xwd -root -silent -display "$display" >"$work/screen.xwd" 2>/dev/null || continue
  lit="$(python3 "$root/scripts/xwd_to_png.py" "$work/screen.xwd" 2>/dev/null || echo 0)"
  sum="$(cksum <"$work/screen.xwd")"
  if awk -v l="$lit" 'BEGIN { exit !(l > 0.05) }' && [ "$sum" = "$previous" ]; then
    drawn=1
    break
  fi
  previous="$sum"
done
if [ -z "$drawn" ]; then
  echo "run.sh: Tintwell's window did not draw within 30 seconds" >&2
  exit 1
fi

mkdir -p "$root/build"
shot="$root/build/tintwell-screen.png"
python3 "$root/scripts/xwd_to_png.py" "$work/screen.xwd" "$shot"
echo "Tintwell's window as it showed: $shot"

# End it as a user would: the pointer over its window, then Ctrl+Q (Exit).
DISPLAY="$display" xdotool mousemove 640 400 key ctrl+q >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "run.sh: Tintwell did not quit on Exit; stopping it" >&2
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  exit 1
fi
status=0
wait "$app_pid" || status=$?
app_pid=""
echo "Tintwell ended (status $status)."
exit "$status"
