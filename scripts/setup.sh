#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian).
# Does nothing when everything is present.
set -euo pipefail

# Build: compiler, CMake, Ninja, ccache, lld (faster links); python3 runs
# the include check.
# Program: expat and zlib now; bzip2 for the coming built-in camera data.
# Tests and benchmarks: GoogleTest, Google Benchmark, and the independent
# references they compare with: dcraw and exiftool (DNG and DCP files),
# libjpeg-turbo (JPEG), libpng (PNG), pixman (blending), Little CMS (ICC
# profiles), tiffcp (TIFF compressions), LibRaw's raw-identify and library
# (DNG reading); pkg-config finds pixman and Little CMS.
# Program: FreeType and fontconfig (text), SDL2 (the desktop); the font
# files: DejaVu (core and extra: the oblique faces) and WenQuanYi Micro Hei
# (Chinese, Japanese and Korean characters).
# Tests only: xvfb, x11-apps (xwd), xdotool, xclip and x11-xkb-utils
# (setxkbmap): the private X server and the tools that read it back, play
# input into it, use its clipboard and change its keyboard layout.
packages=(cmake ninja-build g++ ccache lld python3 pkg-config
          libexpat1-dev zlib1g-dev libbz2-dev
          libgtest-dev libbenchmark-dev dcraw libimage-exiftool-perl
          libjpeg62-turbo-dev libpng-dev libpixman-1-dev liblcms2-dev
          libtiff-tools libfreetype-dev libfontconfig-dev libsdl2-dev
          fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei
          libraw-bin libraw-dev xvfb x11-apps xdotool xclip x11-xkb-utils)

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
