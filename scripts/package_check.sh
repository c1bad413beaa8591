#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a configured build folder, installs it with apt as a user would,
# checks that both programs start from their installed places, and removes it again. It changes the
# machine's installed packages, so CI runs it on its throw-away machine after the test command;
# the test command itself only looks inside the package (tests/app/install_test.py).
# Usage: bash scripts/package_check.sh BUILD
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/gravelwing-package-XXXXXX")
home=$(mktemp -d "${TMPDIR:-/tmp}/gravelwing-home-XXXXXX")
cleanup() {
  if dpkg -s gravelwing >/dev/null 2>&1; then apt-get remove -y gravelwing >/dev/null; fi
  rm -rf "$out" "$home"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive

(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/gravelwing_*.deb)
apt-get install -y --no-install-recommends "$deb"

for program in gravelwing gravelwing-server; do
  path=$(command -v "$program")
  case "$path" in /usr/*) ;; *) echo "$program runs from $path, not from the package"; exit 1 ;; esac
  "$program" --version | grep -q "^$program " || { echo "$program --version says no name"; exit 1; }
done
# Started from elsewhere, the installed server serves an installed map and its news from its own data.
log=$out/server.log
(cd "$home" && exec gravelwing-server --port 0 --http-port 0 --no-lan >"$log" 2>&1) &
server=$!
for _ in $(seq 100); do grep -q "Listening on" "$log" && break; sleep 0.1; done
http=$(sed -n 's/.*HTTP on 127.0.0.1:\([0-9]*\).*/\1/p' "$log")
ok=1
grep -q "Listening on" "$log" || { echo "the installed server did not start"; ok=0; }
grep -q "generating one" "$log" && { echo "the installed server found no installed map"; ok=0; }
[ -n "$http" ] && python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' \
  "http://127.0.0.1:$http/gw/news/" || { echo "no news from the installed server"; ok=0; }
kill -TERM $server
wait $server || true
grep -q "Server stopped" "$log" || { echo "the installed server did not stop cleanly"; ok=0; }
if [ $ok = 0 ]; then cat "$log"; exit 1; fi
echo "the package installs and both programs start"
