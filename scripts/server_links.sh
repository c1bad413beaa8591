#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the practice server is built from the shared rules alone: its binary defines none of the
# symbols of the client's own library (nm) and needs no window, GL or sound library (readelf -d).
# Usage: scripts/server_links.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
server=$build/gravelwing-server
client_lib=$build/libgravelwing_lib.a
for f in "$server" "$client_lib"; do
  [ -f "$f" ] || { echo "server_links: $f missing (build first)"; exit 1; }
done

status=0
# Only the client library's own global definitions: inline functions and templates that both libraries
# may emit are weak (W, V) and not counted.
leaked=$(comm -12 \
  <(nm --defined-only "$client_lib" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u) \
  <(nm --defined-only "$server" | awk 'NF == 3 {print $3}' | sort -u))
if [ -n "$leaked" ]; then
  echo "gravelwing-server holds symbols of the client's library:"
  c++filt <<<"$leaked" | sed 's/^/  /'
  status=1
fi

needed=$(readelf -d "$server" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $NF); print $NF}')
bad=$(grep -Ei '^lib(GL|GLX|GLU|GLEW|EGL|OpenGL|glfw|X11|Xrandr|Xi|Xcursor|xcb|wayland|openal|sndfile)[.-]' \
  <<<"$needed" || true)
if [ -n "$bad" ]; then
  echo "gravelwing-server needs window, GL or sound libraries:"
  sed 's/^/  /' <<<"$bad"
  status=1
fi
[ $status -eq 0 ] && echo "gravelwing-server: no client symbols, needs only: $(tr '\n' ' ' <<<"$needed")"
exit $status
