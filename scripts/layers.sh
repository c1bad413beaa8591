#!/usr/bin/env bash
# Prints every #include between folders of src/ that points up the layer order, and exits non-zero when
# there is any. A folder may include its own headers and those of any folder below it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"

# Top first; folders on one line share a level and never include each other.
layers=(
  "app"
  "ui"
  "demo"
  "net"
  "game"
  "render"
  "gfx audio web"
  "sim"
  "world"
  "core"
)

declare -A level
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do level[$folder]=$i; done
done

status=0
for dir in */; do
  dir=${dir%/}
  if [[ -z ${level[$dir]+set} ]]; then
    echo "src/$dir: folder missing from the layer order in scripts/layers.sh"
    status=1
  fi
done

while IFS=: read -r file line text; do
  from=${file%%/*}
  target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  to=${target%%/*}
  [[ $to == "$target" || $to == "$from" ]] && continue # a header of the same folder
  [[ -z ${level[$from]+set} || -z ${level[$to]+set} ]] && continue # reported above, or not in src/
  if ((level[$to] <= level[$from])); then
    echo "src/$file:$line: $from includes $target (${to} is not below ${from})"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' . | sed 's#^\./##')
exit $status
