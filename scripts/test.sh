#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets everything up and runs every test: the layer check of the includes, the normal build and the
# server's link check, then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the threaded
# tests and a minute of the real client under ThreadSanitizer. Each test with windows gets an X server
# of its own and every test OpenAL's null output unless it measures sound (tests/support/run_test.sh),
# so nothing depends on the machine's display or audio.
#
# The next build compiles while the previous one's tests run, at a lower priority so that the tests get
# the processor first; its output goes to BUILD/build.log and is shown when it fails. The time of each
# stage is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
run_test=$root/tests/support/run_test.sh
timings=$(mktemp "${TMPDIR:-/tmp}/gravelwing-test-times-XXXXXX")
trap 'rm -f "$timings"' EXIT

# timed NAME COMMAND...: runs COMMAND and notes how long it took.
timed() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$name $((SECONDS - start)) $rc" >>"$timings"
  return $rc
}

# build_quietly BUILD [CMAKE ARGUMENTS...]: scripts/setup.sh into BUILD/build.log, shown when it fails.
build_quietly() {
  local build=$1
  mkdir -p "$build"
  if ! nice -n 10 bash scripts/setup.sh "$@" >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    echo "build of $build failed (log: $build/build.log)"
    return 1
  fi
}

tsan_build() {
  mkdir -p "$root/build-tsan"
  rm -f "$root/build-tsan/tests.log"
  {
    cmake -S "$root" -B "$root/build-tsan" -G Ninja -DGRAVELWING_TSAN=ON -DGRAVELWING_BENCH=OFF &&
      nice -n 10 cmake --build "$root/build-tsan" -j "$jobs" --target test_core test_world test_render \
        test_net test_web test_demo test_app test_render_gl gravelwing gravelwing-server
  } >"$root/build-tsan/build.log" 2>&1 || {
    cat "$root/build-tsan/build.log"
    echo "build of build-tsan failed"
    return 1
  }
}

run_ctest() {
  ctest --test-dir "$root/$1" --output-on-failure -j "$jobs" --timeout 600
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:suppressions=$root/tests/tsan.supp
# Mesa's software renderer, never a real GPU.
export LIBGL_ALWAYS_SOFTWARE=1

status=0
echo "=== includes against the layer order ==="
timed layers bash scripts/layers.sh || status=1
echo "=== every source names its licence ==="
timed spdx bash scripts/spdx.sh --check || status=1

echo "=== normal build ==="
timed build bash scripts/setup.sh "$root/build"
echo "=== the practice server links the shared rules alone ==="
timed server-links bash scripts/server_links.sh "$root/build" || status=1

echo "=== tests in build (build-asan compiles meanwhile) ==="
timed asan-build build_quietly "$root/build-asan" -DGRAVELWING_SANITIZE=ON -DGRAVELWING_BENCH=OFF &
asan_build=$!
timed tests run_ctest build || status=1
asan_ok=1
wait $asan_build || asan_ok=0

# Every test with threads of its own under ThreadSanitizer (log writers, channels, the map lock, the
# chunk and collapse workers, the scripted servers' and the ping threads, the HTTP tests' server
# threads, the frame renderer's workers, the demo recorder's writer, the saves of screenshots and
# maps), and beside them a minute of the real client against the practice server. Only these programs
# are built, to keep the run short. They run as soon as they are built, beside the sanitized build's
# tests if those still run; their output goes to build-tsan/tests.log.
tsan_tests() {
  local rc=0 soak
  cd "$root/build-tsan"
  # The minute of the real client starts first and runs beside the threaded programs.
  GRAVELWING_CLIENT="$root/build-tsan/gravelwing" GRAVELWING_SERVER="$root/build-tsan/gravelwing-server" \
    GRAVELWING_SOURCE="$root" GW_SOAK_HOSTILE=0 GW_SOAK_MEMORY=0 \
    "$run_test" --display python3 "$root/tests/net/hostile_soak_test.py" >soak.log 2>&1 &
  soak=$!
  tsan() { "$run_test" "./$1" --gtest_filter="$2" || rc=1; }
  tsan test_core 'Log.*:Channel.*:Background.*'
  tsan test_world 'MapLock.*:CollapseWorker.*'
  tsan test_render 'Queues.*:ChunkJobRun.*'
  tsan test_net 'PingFixture.*:NetworkPeer.*:NetworkServer*'
  tsan test_web 'HttpGet.*'
  tsan test_demo 'DemoRecorder.*'
  tsan test_app 'Screenshot.*'
  "$run_test" --display ./test_render_gl || rc=1
  wait $soak || rc=1
  cat soak.log
  return $rc
}
tsan_stage() {
  timed tsan-build tsan_build || return 1
  (timed tsan-tests tsan_tests) >"$root/build-tsan/tests.log" 2>&1
}
tsan_stage &
tsan_job=$!
if [ $asan_ok = 1 ]; then
  echo "=== tests in build-asan (build-tsan compiles and its tests run meanwhile) ==="
  timed asan-tests run_ctest build-asan || status=1
else
  status=1
fi
tsan_ok=1
wait $tsan_job || tsan_ok=0
echo "=== threaded tests and a minute of the real client under ThreadSanitizer ==="
[ -f "$root/build-tsan/tests.log" ] && cat "$root/build-tsan/tests.log"
[ $tsan_ok = 1 ] || { echo "ThreadSanitizer stage failed"; status=1; }

echo "=== stage times (seconds; builds overlap the tests before them) ==="
while read -r name seconds rc; do
  printf '%-12s %5d%s\n' "$name" "$seconds" "$([ "$rc" = 0 ] || echo "  (failed)")"
done <"$timings"
echo "whole       $(printf '%5d' $SECONDS)"
exit $status
