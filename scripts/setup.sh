#!/usr/bin/env bash
# Installs the Debian packages a build needs, by need; does nothing when
# they are all present.
#   scripts/setup.sh <need>...   needs: program, run, test, bench, fuzz, package
#   scripts/setup.sh --list <need>...   prints the packages, one line
#   scripts/setup.sh --clang-format-major   prints the clang-format major
#                                           the tree's layout is made with
# On a machine without apt it names the packages in one line and carries on,
# so that `cmake --preset ...` runs once they are installed.
set -euo pipefail

# ---- The package lists (Debian names), one group per line of need.
# Build: compiler, CMake, Ninja, ccache, lld (faster links), pkg-config;
# python3 runs the include checks.
build=(cmake ninja-build g++ ccache lld python3 pkg-config)
# The program: expat, zlib, bzip2; FreeType and fontconfig (text), SDL2
# (the desktop); the fonts it draws with: DejaVu (core and extra, for the
# oblique and condensed faces) and WenQuanYi Micro Hei (Chinese, Japanese,
# Korean).
program=(libexpat1-dev zlib1g-dev libbz2-dev libfreetype-dev libfontconfig-dev libsdl2-dev
         fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei)
# A private X server and the tools that read it back and play input into
# it: run.sh without a display, and the tests.
screen=(xvfb x11-apps xdotool)
# Tests: GoogleTest; the independent references they compare with: dcraw,
# ExifTool, LibRaw's raw-identify and tiffcp (DNG, DCP and TIFF files),
# libjpeg-turbo (JPEG), libpng (PNG), pixman (blending), Little CMS (ICC
# profiles); xclip and setxkbmap (the desktop's clipboard and keyboard
# layouts); libXtst (keys pressed by their places in the group a layout
# switcher chose, which xdotool changes); openbox and wmctrl (a window
# manager and its requests, for the program under one); X.Org with its
# dummy video driver and xrandr (monitors plugged in, unplugged and given
# new modes while the program runs);
# desktop-file-validate and update-mime-database (the installed desktop
# entry and MIME type); clang-format checks the layout.
test=(clang-format libgtest-dev dcraw libimage-exiftool-perl libraw-bin libtiff-tools
      libjpeg62-turbo-dev libpng-dev libpixman-1-dev liblcms2-dev
      xclip x11-xkb-utils libxtst-dev openbox wmctrl xserver-xorg-core
      xserver-xorg-video-dummy x11-xserver-utils desktop-file-utils shared-mime-info)
# The clang-format major of Debian 12's clang-format: the layout of the tree
# is this one's (another major lays some lines out otherwise), and
# check_format.sh refuses any other.
clang_format_major=14
# Benchmarks: Google Benchmark and the references they run beside ours
# (LibRaw's library besides the tests' references); GoogleTest for the
# test desk the edit latency bench drives the program on.
bench=(libbenchmark-dev libgtest-dev libraw-dev libjpeg62-turbo-dev libpng-dev libpixman-1-dev liblcms2-dev)
# Fuzzing: clang with libFuzzer.
fuzz=(clang)
# The Debian package: dpkg-shlibdeps names the program's libraries.
package=(dpkg-dev)

if [ "${1:-}" = "--clang-format-major" ]; then
  echo "$clang_format_major"
  exit 0
fi
packages=()
list_only=""
[ "${1:-}" = "--list" ] && { list_only=1; shift; }
[ $# -gt 0 ] || set -- run
for need in "$@"; do
  case "$need" in
    program) packages+=("${build[@]}" "${program[@]}") ;;
    run) packages+=("${build[@]}" "${program[@]}" "${screen[@]}") ;;
    test) packages+=("${build[@]}" "${program[@]}" "${screen[@]}" "${test[@]}") ;;
    bench) packages+=("${build[@]}" "${program[@]}" "${screen[@]}" "${bench[@]}") ;;
    fuzz) packages+=("${build[@]}" "${program[@]}" "${fuzz[@]}") ;;
    package) packages+=("${build[@]}" "${program[@]}" "${package[@]}") ;;
    *) echo "setup.sh: unknown need '$need' (program, run, test, bench, fuzz, package)" >&2; exit 2 ;;
  esac
done
# Each package once, in order of first need.
declare -A seen=()
unique=()
for p in "${packages[@]}"; do
  if [ -z "${seen[$p]:-}" ]; then
    seen[$p]=1
    unique+=("$p")
  fi
done
packages=("${unique[@]}")

if [ -n "$list_only" ]; then
  echo "${packages[*]}"
  exit 0
fi
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup.sh: no apt here; install these (Debian names): ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
