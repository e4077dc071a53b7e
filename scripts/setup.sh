#!/usr/bin/env bash
# Installs every Debian package Kovalux needs to build, run and test.
# Idempotent: packages already present are skipped, and apt is not touched
# at all when nothing is missing. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libglm-dev nlohmann-json3-dev libsqlite3-dev libbullet-dev
  libfreetype-dev libharfbuzz-dev libstb-dev libsndfile1-dev libcli11-dev
  libtinygltf-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  fonts-dejavu-core fonts-noto-cjk python3 sox
  desktop-file-utils appstream help2man
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
