#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/layers.sh on a small tree: the includes it must report, in both forms and from every folder,
# and those it must let pass (system headers, a system <net/...> header, own headers, tests).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

for folder in app ui net game render gfx audio web sim world core; do
  mkdir -p "$tree/src/$folder"
  echo "#pragma once" >"$tree/src/$folder/$folder.h"
done
mkdir -p "$tree/server" "$tree/tools/mapgen" "$tree/tests/ui"
printf '#include "core/core.h"\n#include "sim/sim.h"\n#include <GL/gl.h>\n#include <net/if.h>\n' \
  >"$tree/src/render/ok.cpp"
printf '#include "world/world.h"\n#include "web/web.h"\n#include "server.h"\n' >"$tree/server/ok.cpp"
printf '#include "app/app.h"\n#include <ui/ui.h>\n' >"$tree/tools/mapgen/ok.cpp"
printf '#include "app/app.h"\n#include "support/x.h"\n' >"$tree/tests/ui/ok_test.cpp"

out=$(bash "$script" "$tree") || { echo "a clean tree failed:"; echo "$out"; exit 1; }

printf '#include <ui/ui.h>\n' >"$tree/src/world/up_angle.h"
printf '  #  include "render/render.h"\n' >"$tree/src/sim/up_quoted.cpp"
printf '#include "gfx/gfx.h"\n' >"$tree/src/web/same_level.cpp"
printf '#include "net/net.h"\n' >"$tree/server/client_part.cpp"
printf '#include <game/game.h>\n' >"$tree/server/client_angle.cpp"
mkdir -p "$tree/src/extra"
status=0
out=$(bash "$script" "$tree") && status=0 || status=$?
fail=0
[ "$status" -ne 0 ] || { echo "violations passed"; fail=1; }
for expected in "src/world/up_angle.h:1: world includes ui/ui.h" "src/sim/up_quoted.cpp:1: sim includes render/render.h" \
  "src/web/same_level.cpp:1: web includes gfx/gfx.h" "server/client_part.cpp:1: server includes net/net.h" \
  "server/client_angle.cpp:1: server includes game/game.h" "src/extra: folder missing from the layer order"; do
  grep -qF "$expected" <<<"$out" || { echo "not reported: $expected"; fail=1; }
done
[ "$(wc -l <<<"$out")" -eq 6 ] || { echo "reported more than the violations:"; echo "$out"; fail=1; }
exit $fail
