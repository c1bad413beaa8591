#!/usr/bin/env bash
# Sets everything up and runs every test: the layer check of the includes, the server's link check, the
# normal build, then the AddressSanitizer + UndefinedBehaviorSanitizer build. Each test with windows gets an X server of its
# own and every test OpenAL's null output unless it measures sound (tests/support/run_test.sh), so
# nothing depends on the machine's display or audio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh "$root/build"
bash scripts/setup.sh "$root/build-asan" -DGRAVELWING_SANITIZE=ON -DGRAVELWING_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
# Mesa's software renderer, never a real GPU.
export LIBGL_ALWAYS_SOFTWARE=1

status=0
echo "=== includes against the layer order ==="
bash scripts/layers.sh || status=1
echo "=== the practice server links the shared rules alone ==="
bash scripts/server_links.sh "$root/build" || status=1

for build in build build-asan; do
  echo "=== tests in $build ==="
  ctest --test-dir "$root/$build" --output-on-failure -j "$(nproc)" --timeout 600 || status=1
done

# Every test with threads of its own under ThreadSanitizer (log writers, channels, the map lock, the
# chunk and collapse workers, the scripted servers' and the ping threads, the HTTP tests' server
# threads, the frame renderer's workers, the demo recorder's writer), then a minute of the real client against the practice
# server. Only these programs are built, to keep the run short.
echo "=== threaded tests and a minute of the real client under ThreadSanitizer ==="
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DGRAVELWING_TSAN=ON -DGRAVELWING_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target test_core test_world test_render test_net test_web \
  test_demo test_render_gl gravelwing gravelwing-server
export TSAN_OPTIONS=halt_on_error=1:suppressions=$root/tests/tsan.supp
run_test=$root/tests/support/run_test.sh
tsan() { "$run_test" "$root/build-tsan/$1" --gtest_filter="$2" || status=1; }
tsan test_core 'Log.*:Channel.*'
tsan test_world 'MapLock.*:CollapseWorker.*'
tsan test_render 'Queues.*:ChunkJobRun.*'
tsan test_net 'PingFixture.*:NetworkPeer.*:NetworkServer*'
tsan test_web 'HttpGet.*'
tsan test_demo 'DemoRecorder.*'
(cd "$root/build-tsan" && "$run_test" --display ./test_render_gl) || status=1
GRAVELWING_CLIENT="$root/build-tsan/gravelwing" GRAVELWING_SERVER="$root/build-tsan/gravelwing-server" \
  GRAVELWING_SOURCE="$root" GW_SOAK_HOSTILE=0 GW_SOAK_MEMORY=0 \
  "$run_test" --display python3 "$root/tests/net/hostile_soak_test.py" || status=1
exit $status
