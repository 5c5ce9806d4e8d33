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
  for candidate in "$root/build/release/program/tintwell" \
                   "$root/build/bench/program/tintwell"; do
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
for tool in Xvfb xdotool xwd python3; do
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

# The timer: reads the screen with XGetImage (xwd takes 150 ms a read),
# runs the step's xdotool command, then reads every 30 ms or as fast as a
# read goes (about 40 ms for the whole screen) until the screen has not
# changed for 600 ms (10 s at most) and prints the milliseconds from the
# command to the start of the first read showing the final picture; the
# figures are that coarse. TW_LATENCY_TRACE=1 lists each change seen. A rectangle "x y w h" left out of the comparison keeps a
# blinking text caret from counting as a change.
cat >"$work/settle.py" <<'PY'
import ctypes, os, subprocess, sys, time, zlib
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)
ignore = [int(v) for v in sys.argv[1].split()] if sys.argv[1] else None
command = sys.argv[2:]
trace = bool(os.environ.get("TW_LATENCY_TRACE"))
def screen():
    p = x11.XGetImage(display, root, 0, 0, 1280, 800, 0xFFFFFFFF, 2)
    img = XImage.from_address(p)
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    step, bpp = img.bytes_per_line, img.bits_per_pixel // 8
    x11.XDestroyImage(p)
    if not ignore:
        return zlib.crc32(data)
    ix, iy, iw, ih = ignore
    crc = 0
    for y in range(800):
        row = data[y * step:(y + 1) * step]
        if iy <= y < iy + ih:
            crc = zlib.crc32(row[:ix * bpp], crc)
            crc = zlib.crc32(row[(ix + iw) * bpp:], crc)
        else:
            crc = zlib.crc32(row, crc)
    return crc
previous = screen()
start = time.monotonic()
if command:
    subprocess.run(["xdotool"] + command, check=False)
last = start
read = start
while True:
    # A read takes about 40 ms itself; a change counts from its start.
    time.sleep(max(0.0, 0.03 - (time.monotonic() - read)))
    read = time.monotonic()
    now_sum, now = screen(), read
    if now_sum != previous:
        previous, last = now_sum, now
        if trace:
            print("  change at %d ms" % ((now - start) * 1000), file=sys.stderr)
    if now - last >= 0.6 or now - start >= 10:
        break
print(int(round((last - start) * 1000)))
PY
ignore=""
# Runs an xdotool command line and prints the milliseconds until the
# screen stopped changing.
settle() { python3 "$work/settle.py" "$ignore" "$@"; }
# Waits, untimed, until the screen is still.
still() { settle >/dev/null; }

median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

shot=0
keep_shot() {
  [ -n "${TW_LATENCY_SHOTS:-}" ] || return 0
  mkdir -p "$TW_LATENCY_SHOTS"
  shot=$((shot + 1))
  xwd -root -silent >"$TW_LATENCY_SHOTS/$(printf %02d "$shot")-$1.xwd" 2>/dev/null || true
}

# Times three steps (each an xdotool command line) and prints the median.
report() {
  local name="$1"
  shift
  local times=()
  for step in "$@"; do
    # shellcheck disable=SC2086
    times+=("$(settle $step)")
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
# The curve at input 100 on the Tone Curve tab (bench_edit_latency's
# label for its curve drag names the point the desk finds).
curve_point="${TW_LATENCY_CURVE_POINT:-1031 301}"

# Opening: the dialog filled in, then Return timed; closed again between.
opens=()
for i in 1 2 3; do
  xdotool key ctrl+o; still
  xdotool type --delay 0 "$chart"; still
  opens+=("$(settle key Return)")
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
# The field's caret blinks: its box is left out.
ignore="1056 402 48 24"
report "slider step (Up in field)" "key Up" "key Down" "key Up"
ignore=""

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
