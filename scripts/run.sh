#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up, then starts the practice server on 127.0.0.1 in the background and the client on
# its server browser, both in build/ (which holds the resources as the working directory). The server
# lists itself there, answers the LAN discovery and serves the news; the server stops when the client
# exits. With --join the client connects to the server at once instead. Every other argument goes to
# the server (build/gravelwing-server --help) after the script's own (seven bots to play against,
# --bots 7), so the player's win: --bots 0 plays alone; GRAVELWING_PORT changes the default game port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
join=0
server_args=()
for arg in "$@"; do
  if [ "$arg" = "--join" ]; then join=1; else server_args+=("$arg"); fi
done
# The port the server will use: the last --port given wins, as in the server's own parsing.
port=${GRAVELWING_PORT:-32887}
for ((i = 0; i + 1 < ${#server_args[@]}; i++)); do
  [ "${server_args[$i]}" = "--port" ] && port=${server_args[$((i + 1))]}
done

bash "$root/scripts/setup.sh" "$root/build"
cd "$root/build"
[ -f config.ini ] || cp "$root/resources/config.ini" config.ini 2>/dev/null || true
mkdir -p logs

./gravelwing-server --port "$port" --bots 7 ${server_args[@]+"${server_args[@]}"} >logs/server.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 500); do
  grep -q "Listening on" logs/server.log && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The practice server did not start:" >&2
    cat logs/server.log >&2
    exit 1
  fi
  sleep 0.02
done
echo "Practice server on 127.0.0.1:$port (log: build/logs/server.log)"

status=0
if [ $join = 1 ]; then
  ./gravelwing "-oru://127.0.0.1:$port" || status=$?
else
  ./gravelwing || status=$?
fi
exit $status
