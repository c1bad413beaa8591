#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the client needs (only the missing ones), then configures and builds.
# On a build folder that is already set up this only builds: the packages are checked again when
# scripts/deps.txt changed, CMake runs again when its arguments changed, and the build itself configures
# again when a CMake file or the commit changed.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

install_missing_packages() {
  local wanted missing=() installed pkg sudo=""
  mapfile -t wanted < <(grep -v '^\s*$' "$root/scripts/deps.txt")
  # One query for every package; a missing one prints nothing or a status other than installed.
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
    awk '/install ok installed$/ {print $1}' || true)
  for pkg in "${wanted[@]}"; do
    grep -qx "$pkg" <<<"$installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

packages_stamp="$build/.setup-packages"
arguments_stamp="$build/.setup-arguments"
if [ ! -f "$packages_stamp" ] || [ "$root/scripts/deps.txt" -nt "$packages_stamp" ]; then
  install_missing_packages
fi
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$arguments_stamp" 2>/dev/null)" != "$*" ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
  printf '%s' "$*" >"$arguments_stamp"
fi
cmake --build "$build" -j "$(nproc)"
touch "$packages_stamp"
