#!/usr/bin/env bash
# Sets everything up and starts the client in build/, which holds the resources as its working
# directory. Extra arguments go to the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" "$root/build"
cd "$root/build"
[ -f config.ini ] || cp "$root/resources/config.ini" config.ini 2>/dev/null || true
exec ./gravelwing "$@"
