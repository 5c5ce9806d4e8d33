#!/usr/bin/env bash
# The installed program as a desktop sees it: installs the build into a
# temporary DESTDIR under /usr, checks that the files land where desktops
# look for them, validates the desktop entry and the recipe MIME type, then
# starts the installed program on a private Xvfb with the camera DNG on its
# command line: it opens the image (no alert) and ends on Exit; a file that
# is no DNG brings the error alert instead, so an ignored command line fails.
#   install_test.sh <build folder> <source folder> <camera DNG>
# Exit 77 (skipped) when a tool or the DNG is missing, except under CI.
set -euo pipefail
build="$1"
source="$2"
dng="$3"
app_id=org.tintwell.Tintwell

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  [ "${CI:-}" = true ] && fail "$* (CI)"
  echo "SKIP: $*"
  exit 77
}
for tool in desktop-file-validate update-mime-database Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -f "$dng" ] || skip "no camera DNG at $dng"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- files where the desktop looks
dest="$work/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
share="$dest/usr/share"
program="$dest/usr/bin/tintwell"
entry="$share/applications/$app_id.desktop"
[ -x "$program" ] || fail "no program at /usr/bin/tintwell"
[ -f "$entry" ] || fail "no desktop entry at /usr/share/applications/$app_id.desktop"
[ -f "$share/mime/packages/$app_id.xml" ] || fail "no MIME type at /usr/share/mime/packages"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for n in 16 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${n}x${n}/apps/$app_id.png"
  [ -f "$icon" ] || fail "no ${n}x${n} icon in the hicolor theme"
  [ "$(png_size "$icon")" = "${n}x${n}" ] || fail "the ${n}x${n} icon is $(png_size "$icon")"
done

# ---- the entry
out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Icon)" = "$app_id" ] || fail "Icon= names no installed icon"
[ "$(value Exec | cut -d' ' -f1)" = tintwell ] || fail "Exec= does not start tintwell"
# The system's type of *.dng files is offered.
for db in /usr/local/share/mime/globs2 /usr/share/mime/globs2; do
  [ -f "$db" ] || continue
  for type in $(sed -n 's/^[0-9]*:\([^:]*\):\*\.dng$/\1/p' "$db"); do
    value MimeType | tr ';' '\n' | grep -qx "$type" || fail "MimeType= lacks $type"
  done
  break
done

# ---- the recipe type: the database takes it, and a recipe our writer made
# matches its glob and magic.
update-mime-database "$share/mime" 2>"$work/mime.log" || { cat "$work/mime.log" >&2; fail "update-mime-database"; }
grep -q "^[0-9]*:application/x-tintwell-recipe:\*\.dcpr$" "$share/mime/globs2" || fail "no *.dcpr glob"
recipe="$source/fuzz/corpus/recipe/seed-plain.dcpr"
[ "$(head -c 10 "$recipe")" = "<x:xmpmeta" ] || fail "a recipe does not start as the magic says"
head -c 1024 "$recipe" | grep -q "http://ns.tintwell.org/tintwell/" || fail "a recipe's namespace is past the magic's range"

# ---- the installed program on a private X server
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
# The user's folders, the system's data folders and the session are the
# installed tree's and ours alone.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$share"
mkdir -p "$HOME"
# The test build's program is sanitized: the system's D-Bus library, which
# SDL starts, keeps a buffer to the end (the presenter's tests say the same).
echo "leak:libdbus-1.so" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Waits (up to $2 tenths of a second) for a window whose title matches $1.
wait_window() {
  for _ in $(seq 1 "$2"); do
    xdotool search --name "$1" >/dev/null 2>&1 && return 0
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the program ended"; }
    sleep 0.1
  done
  return 1
}
# Waits until the screen is lit and looks the same three times running
# (the image rendered).
wait_still() {
  local previous="" sum same=0 lit
  for _ in $(seq 1 150); do
    sleep 0.2
    xwd -root -silent >"$work/screen.xwd" 2>/dev/null || continue
    sum="$(cksum <"$work/screen.xwd")"
    if [ "$sum" = "$previous" ]; then same=$((same + 1)); else same=0; fi
    previous="$sum"
    if [ "$same" -ge 2 ]; then
      lit="$(python3 "$source/scripts/xwd_to_png.py" "$work/screen.xwd" 2>/dev/null || echo 0)"
      awk -v l="$lit" 'BEGIN { exit !(l > 0.05) }' && return 0
    fi
  done
  fail "the screen did not settle"
}

"$program" "$dng" >"$work/app.log" 2>&1 &
app_pid=$!
wait_window ' - Tintwell$' 300 || fail "no main window within 30 s"
wait_still
if xdotool search --name '^Error$' >/dev/null 2>&1; then fail "the DNG was refused"; fi
# Exit as a user would: the pointer over the window (no window manager
# here: the focus follows it), then Ctrl+Q.
xdotool mousemove 640 400 key ctrl+q >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Exit"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "the program ended with status $status"; }

# The control: a file that is no DNG is refused with the error alert.
"$program" "$entry" >"$work/app.log" 2>&1 &
app_pid=$!
wait_window '^Error$' 300 || fail "a file that is no DNG brought no error alert"
echo "installed, validated, and opened $(basename "$dng")"
