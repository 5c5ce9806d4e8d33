#!/usr/bin/env bash
# Times edits as a user feels them: the real program on a private Xvfb
# (1280 x 800, the main window filling it), each step's input sent with
# xdotool and the screen read back about every 30 ms until it stops
# changing; the figure is the time from the input to the first read that
# shows the final picture, the median of three. Run by hand, not by CI:
#   scripts/latency_xvfb.sh [path/to/tintwell]
# The program defaults to the release build (scripts/build.sh release),
# else the bench build's. Steps: opening the shared chart from the dialog,
# a pointer move over the image, zoom by key and by the zoom button, a
# colour-wheel drag step, Up in the Hue field, a tone-curve drag step.
# The points are those of the program's layout at 1280 x 800; set
# TW_LATENCY_SHOTS=folder to keep a picture of the screen after each step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
chart="$root/../shared/data/dng/colorchart.dng"
exe="${1:-}"
if [ -z "$exe" ]; then
  for candidate in "$root/build/release/source/app/tintwell" \
                   "$root/build/bench/source/app/tintwell"; do
    if [ -x "$candidate" ]; then exe="$candidate"; break; fi
  done
fi
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "latency_xvfb.sh: no tintwell program; build it (scripts/build.sh release)" >&2
  exit 1
fi
if [ ! -f "$chart" ]; then
  echo "latency_xvfb.sh: the shared chart is missing: $chart" >&2
  exit 1
fi
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "latency_xvfb.sh: $tool is needed" >&2; exit 1; }
done

number=""
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then number=$n; break; fi
done
[ -n "$number" ] || { echo "latency_xvfb.sh: no free display number" >&2; exit 1; }
export DISPLAY=":$number"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
screen_sum() { xwd -root -silent 2>/dev/null | cksum; }

# Runs the input, then reads the screen every ~30 ms until it has not
# changed for `quiet` ms (10 s at most); prints the milliseconds from the
# input to the first read showing the final picture.
settle() {
  local quiet=600
  local start last_change sum previous t
  previous="$(screen_sum)"
  start="$(now_ms)"
  "$@"
  last_change="$start"
  while :; do
    sleep 0.03
    sum="$(screen_sum)"
    t="$(now_ms)"
    if [ "$sum" != "$previous" ]; then previous="$sum"; last_change="$t"; fi
    if [ $((t - last_change)) -ge "$quiet" ] || [ $((t - start)) -ge 10000 ]; then break; fi
  done
  echo $((last_change - start))
}
# Waits, untimed, until the screen is still.
still() { settle true >/dev/null; }

median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

shot=0
keep_shot() {
  [ -n "${TW_LATENCY_SHOTS:-}" ] || return 0
  mkdir -p "$TW_LATENCY_SHOTS"
  shot=$((shot + 1))
  xwd -root -silent >"$TW_LATENCY_SHOTS/$(printf %02d "$shot")-$1.xwd" 2>/dev/null || true
}

# Times three steps (each a command line for xdotool) and prints the median.
report() {
  local name="$1"
  shift
  local times=()
  for step in "$@"; do
    # shellcheck disable=SC2086
    times+=("$(settle xdotool $step)")
  done
  keep_shot "$name"
  printf '%-28s median %5s ms   (%s)\n' "$name" "$(median3 "${times[@]}")" "${times[*]}"
}

"$exe" >"$work/tintwell.log" 2>&1 &
app_pid=$!
sleep 1
still
kill -0 "$app_pid" 2>/dev/null || { echo "latency_xvfb.sh: tintwell ended:" >&2; cat "$work/tintwell.log" >&2; exit 1; }

# Points of the layout at 1280 x 800 (screen pixels).
image_a="420 424"; image_b="460 454"           # the middle of the image
zoom_in="51 770"; zoom_out="33 770"            # the zoom panel's buttons
wheel="1030 244"                               # hue 0, 40 % on the wheel
hue_field="1080 414"
curve_tab="974 61"
curve_point="${TW_LATENCY_CURVE_POINT:-}"      # set from the bench's label

# Opening: the dialog filled in, then Return timed; closed again between.
opens=()
for i in 1 2 3; do
  xdotool key ctrl+o; still
  xdotool type --delay 0 "$chart"; still
  opens+=("$(settle xdotool key Return)")
  if [ "$i" -lt 3 ]; then xdotool key ctrl+w; still; fi
done
keep_shot open
printf '%-28s median %5s ms   (%s)\n' "open image" "$(median3 "${opens[@]}")" "${opens[*]}"

xdotool mousemove $image_b; still
report "pointer move readout" "mousemove $image_a" "mousemove $image_b" "mousemove $image_a"
report "zoom by key" "key ctrl+equal" "key ctrl+minus" "key ctrl+equal"
xdotool key ctrl+minus; still
report "zoom by button" "mousemove $zoom_in click 1" "mousemove $zoom_out click 1" \
  "mousemove $zoom_in click 1"
xdotool mousemove $zoom_out click 1; still

# A colour edit made with Ctrl+click on the wheel, its arrow head dragged.
read -r wx wy <<<"$wheel"
xdotool mousemove "$wx" "$wy" keydown ctrl click 1 keyup ctrl; still
xdotool mousemove "$wx" "$wy" mousedown 1; still
report "wheel drag step" "mousemove $((wx + 4)) $((wy - 3))" \
  "mousemove $((wx - 3)) $((wy - 5))" "mousemove $((wx + 4)) $((wy - 3))"
xdotool mouseup 1; still

xdotool mousemove $hue_field click 1; still
report "slider step (Up in field)" "key Up" "key Down" "key Up"

if [ -n "$curve_point" ]; then
  read -r cx cy <<<"$curve_point"
  xdotool mousemove $curve_tab click 1; still
  xdotool mousemove "$cx" "$cy" mousedown 1; still
  report "curve point drag step" "mousemove $cx $((cy - 6))" \
    "mousemove $cx $((cy - 12))" "mousemove $cx $((cy - 6))"
  xdotool mouseup 1; still
else
  echo "curve point drag step: skipped (set TW_LATENCY_CURVE_POINT=\"x y\")"
fi

xdotool key ctrl+q >/dev/null 2>&1 || true
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
