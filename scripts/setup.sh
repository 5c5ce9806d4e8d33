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
# Data: fonts-dejavu-core, the font files text is drawn with (read at run
# time, no library). Benchmarks only: libfreetype-dev, the text reference.
# Tests only: xvfb, x11-apps (xwd) and xdotool, the private X server and the
# tools that read it back and play input into it. Benchmarks only:
# libsdl2-dev, the presenter's reference.
packages=(cmake ninja-build g++ ccache lld python3 pkg-config
          libexpat1-dev zlib1g-dev libbz2-dev
          libgtest-dev libbenchmark-dev dcraw libimage-exiftool-perl
          libjpeg62-turbo-dev libpng-dev libpixman-1-dev liblcms2-dev
          libtiff-tools fonts-dejavu-core libfreetype-dev
          libraw-bin libraw-dev xvfb x11-apps xdotool libsdl2-dev)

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
