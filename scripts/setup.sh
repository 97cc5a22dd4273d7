#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libfltk1.3-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils strace
  clang libclang-rt-dev
  desktop-file-utils appstream groff-base man-db librsvg2-bin dpkg-dev file lintian
  libsndfile1-dev libebur128-dev libasound2-dev libsoxr-dev
  sox ecasound ffmpeg
  python3
  imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
