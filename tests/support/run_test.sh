#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every test program and test script runs through this. It fixes what a test must not take from the
# machine it runs on:
# - sound: OpenAL Soft gets the null output, so the machine's audio libraries (PulseAudio, PipeWire,
#   ALSA) are never loaded; a test that measures sound points ALSOFT_CONF at its own wave-file set-up.
# - with --display: an X server of its own (Xvfb), so no window of another test can take this one's
#   keyboard focus, pointer or keys. Its number comes from Xvfb itself (-displayfd), so tests started
#   at the same moment never race for one.
# Usage: run_test.sh [--display] COMMAND [ARGUMENTS...]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

export ALSOFT_CONF=$here/alsoft_null.conf
# It would override the file's choice of output.
unset ALSOFT_DRIVERS

if [ "${1:-}" != "--display" ]; then
  unset DISPLAY
  exec "$@"
fi
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gravelwing-x-XXXXXX") || exit 1
xvfb_pid=""
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  rm -rf "$scratch"
}
trap stop_display EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# -noreset: the server stays as it is when the test's last window closes, so a program that connects
# right then still finds it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
# Xvfb writes the number once it accepts connections.
for _ in $(seq 3000); do
  [ -s "$scratch/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run_test.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  sleep 0.01
done
number=$(head -n 1 "$scratch/display")
if [ -z "$number" ]; then
  echo "run_test.sh: Xvfb gave no display number within 30 s" >&2
  exit 1
fi
export DISPLAY=:$number
# Only this display's server is asked for its authorisation, never the user's.
unset XAUTHORITY

"$@" &
test_pid=$!
# A signal to this script reaches the test too, and the display outlives it until it has gone.
trap 'kill -TERM "$test_pid" 2>/dev/null; wait "$test_pid"; exit 143' TERM
trap 'kill -INT "$test_pid" 2>/dev/null; wait "$test_pid"; exit 130' INT
wait "$test_pid"
exit $?
