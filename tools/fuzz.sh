#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs one of them, or all of them in turn.
# Usage: tools/fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
#        tools/fuzz.sh all [SECONDS] [extra libFuzzer flags...]   (SECONDS for each target)
#   TARGET is a file name under fuzz/ without "_fuzz.cpp" (vxl, json, ...). The seed corpus is
#   fuzz/corpus/TARGET/ (read only); new inputs go to fuzz-out/TARGET/, crashes to fuzz-out/.
#   "all" prints one summary line per target (executions, new corpus entries, crash files) at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: tools/fuzz.sh TARGET|all [SECONDS]}
seconds=${2:-60}
shift; shift || true
build=$root/build-fuzz

# Debian ships LodePNG as a library only, built without the fuzzer's coverage: the image targets would
# see its decoder as one opaque call. Its source package, of the installed version, is fetched once
# with apt (a private source list and state under the build folder; the system's apt setup is left
# alone) and compiled into the fuzz targets instead.
lodepng_source() {
  local dir=$build/lodepng version apt_dir=$build/apt
  if [ -f "$dir/lodepng.cpp" ]; then echo "$dir"; return; fi
  version=$(dpkg-query -W -f='${Version}' liblodepng-dev 2>/dev/null) || return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir"
  echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
  if ! { "${apt[@]}" update && (cd "$apt_dir" && "${apt[@]}" source --download-only "lodepng=$version"); } >&2; then
    echo "LodePNG's source could not be fetched; the fuzz targets use the uninstrumented library" >&2
    return 0
  fi
  tar -xzf "$apt_dir"/lodepng_*.orig.tar.gz -C "$dir" --strip-components=1
  [ -f "$dir/lodepng.cpp" ] && echo "$dir"
}
lodepng=$(lodepng_source)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DGRAVELWING_FUZZ=ON \
  -DGRAVELWING_LODEPNG_SOURCE="$lodepng" >/dev/null

run_one() {
  local name=$1 corpus=()
  mkdir -p "$root/fuzz-out/$name"
  [ -d "$root/fuzz/corpus/$name" ] && corpus=("$root/fuzz/corpus/$name")
  (cd "$root/fuzz-out" && "$build/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${@:2}" \
    "$name" "${corpus[@]}")
}

if [ "$target" != all ]; then
  cmake --build "$build" --target "${target}_fuzz" -j "$(nproc)"
  run_one "$target" "$@"
  exit
fi

cmake --build "$build" -j "$(nproc)"
mkdir -p "$root/fuzz-out"
summary=()
status=0
for src in "$root"/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  log="$root/fuzz-out/$name.log"
  echo "=== $name for $seconds s ==="
  before=$(find "$root/fuzz-out" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  if run_one "$name" "$@" >"$log" 2>&1; then result=ok; else result=FAILED; status=1; fi
  after=$(find "$root/fuzz-out" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  runs=$(grep -oP 'stat::number_of_executed_units:\s*\K\d+' "$log" || echo "?")
  summary+=("$(printf '%-16s %-6s %12s executions, %d new findings (log fuzz-out/%s.log)' \
    "$name" "$result" "$runs" "$((after - before))" "$name")")
done
printf '%s\n' "${summary[@]}"
exit $status
