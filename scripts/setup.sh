#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian).
# Does nothing when everything is present.
set -euo pipefail

packages=(cmake ninja-build g++ ccache pkg-config python3
          zlib1g-dev libbz2-dev libexpat1-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          liblcms2-dev)  # reference reader of written ICC profiles (tests only)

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
