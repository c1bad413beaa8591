#!/usr/bin/env bash
# Sets everything up, then starts the practice server on 127.0.0.1 in the background and the client
# connected to it, both in build/ (which holds the resources as the working directory). The server
# stops when the client exits. Extra arguments go to the server (build/gravelwing-server --help);
# GRAVELWING_PORT changes the port both use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" "$root/build"
cd "$root/build"
[ -f config.ini ] || cp "$root/resources/config.ini" config.ini 2>/dev/null || true
mkdir -p logs
port=${GRAVELWING_PORT:-32887}

./gravelwing-server "$@" --port "$port" >logs/server.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "Listening on" logs/server.log && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The practice server did not start:" >&2
    cat logs/server.log >&2
    exit 1
  fi
  sleep 0.1
done
echo "Practice server on 127.0.0.1:$port (log: build/logs/server.log)"

status=0
./gravelwing "-oru://127.0.0.1:$port" || status=$?
exit $status
