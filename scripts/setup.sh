#!/usr/bin/env bash
# Installs the Debian packages the client needs (only the missing ones), then configures and builds.
# A build folder that is already configured with the same arguments is only built: the build itself
# configures again when a CMake file or the commit changed.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

mapfile -t wanted < <(grep -v '^\s*$' "$root/scripts/deps.txt")
missing=()
# One query for every package: missing ones print nothing or a status other than installed.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null | awk '/install ok installed$/ {print $1}' || true)
for pkg in "${wanted[@]}"; do
  grep -qx "$pkg" <<<"$installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

stamp="$build/.setup-arguments"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$*" ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
  printf '%s' "$*" >"$stamp"
fi
cmake --build "$build" -j "$(nproc)"
