#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints every #include that breaks the layer rules, and exits non-zero when there is any. Both forms,
# "core/log.h" and <core/log.h>, count when they name a header under src/.
# - A folder of src/ may include its own headers and those of any folder below it in `layers`.
# - The folders beside src/ may include the src/ folders their entry in `outside` names ("*": all):
#   the practice server only the rules it shares with the client, the programs and tests anything.
# Usage: scripts/layers.sh [root]  (default: this repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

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

declare -A outside=(
  [server]="core world sim web"
  [tools]="*"
  [bench]="*"
  [fuzz]="*"
  [tests]="*"
)

declare -A level
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do level[$folder]=$i; done
done

status=0
for dir in src/*/; do
  dir=$(basename "$dir")
  if [[ -z ${level[$dir]+set} ]]; then
    echo "src/$dir: folder missing from the layer order in scripts/layers.sh"
    status=1
  fi
done

dirs=(src)
for d in "${!outside[@]}"; do [[ -d $d ]] && dirs+=("$d"); done

while IFS=: read -r file line text; do
  target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1/' <<<"$text")
  to=${target%%/*}
  # Only headers of src/ folders: the file's own headers, system and test-support headers pass.
  [[ $to == "$target" || -z ${level[$to]+set} || ! -f src/$target ]] && continue
  top=${file%%/*}
  if [[ $top == src ]]; then
    rest=${file#src/}
    from=${rest%%/*}
    [[ $to == "$from" || -z ${level[$from]+set} ]] && continue # same folder, or reported above
    if ((level[$to] <= level[$from])); then
      echo "$file:$line: $from includes $target (${to} is not below ${from})"
      status=1
    fi
  else
    allowed=${outside[$top]}
    [[ $allowed == "*" || " $allowed " == *" $to "* ]] && continue
    echo "$file:$line: $top includes $target ($top may include only: $allowed)"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' --include='*.h' --include='*.cpp' \
  "${dirs[@]}" || true)
exit $status
