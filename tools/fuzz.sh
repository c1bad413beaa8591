#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# Usage: tools/fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
#   TARGET is a file name under fuzz/ without "_fuzz.cpp" (vxl, json, ...). The seed corpus is
#   fuzz/corpus/TARGET/ (read only); new inputs go to fuzz-out/TARGET/, crashes to fuzz-out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: tools/fuzz.sh TARGET [SECONDS]}
seconds=${2:-60}
shift; shift || true
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DGRAVELWING_FUZZ=ON >/dev/null
cmake --build "$build" --target "${target}_fuzz" -j "$(nproc)"
mkdir -p "$root/fuzz-out/$target"
corpus=()
[ -d "$root/fuzz/corpus/$target" ] && corpus=("$root/fuzz/corpus/$target")
cd "$root/fuzz-out"
exec "$build/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "$@" "$target" "${corpus[@]}"
