#!/usr/bin/env bash
# Sets everything up and runs every test: the layer check of the includes, the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build. Windowed tests run under a virtual X server.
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

for build in build build-asan; do
  echo "=== tests in $build ==="
  # -noreset: the display stays up between test programs; otherwise it resets whenever the last window
  # closes, and a program connecting during the reset finds no display.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$root/$build" --output-on-failure \
    -j "$(nproc)" --timeout 600 || status=1
done

# The map lock test, the chunk workers, the collapse worker and the ping thread under ThreadSanitizer;
# only their test programs are built, to keep the run short.
echo "=== map lock test, chunk workers, collapse worker and ping thread under ThreadSanitizer ==="
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DGRAVELWING_TSAN=ON -DGRAVELWING_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" --target test_world test_render test_net -j "$(nproc)"
TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/test_world" --gtest_filter='MapLock.*:CollapseWorker.*' || status=1
TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/test_render" --gtest_filter='Queues.*:ChunkJobRun.*' || status=1
TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/test_net" --gtest_filter='PingFixture.*' || status=1
exit $status
