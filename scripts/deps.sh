#!/usr/bin/env bash
# Installs the Debian packages the editor and its tests need, only those that are missing.
set -euo pipefail

packages=(g++ make cmake ninja-build pkg-config libwxgtk3.2-dev libsdl2-dev libgtest-dev
  libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libcairo2-dev libpng-dev xvfb
  xauth xdotool imagemagick x11-utils librsvg2-common clang libclang-rt-14-dev clang-format
  python3 desktop-file-utils hyperfine)
if [ "${1:-}" = "--runtime-only" ]; then
  packages=(g++ make cmake ninja-build pkg-config libwxgtk3.2-dev libsdl2-dev libgtest-dev
    libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libcairo2-dev libpng-dev
    librsvg2-common)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
