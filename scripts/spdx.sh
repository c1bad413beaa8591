#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence's SPDX line into the first comment of every source file of the project that lacks
# it; with --check only lists those files and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
line="SPDX-License-Identifier: GPL-3.0-or-later"
check=0
[ "${1:-}" = "--check" ] && check=1
missing=()
while IFS= read -r file; do
  [ -f "$file" ] || continue
  grep -q "$line" "$file" && continue
  missing+=("$file")
  [ $check = 1 ] && continue
  case "$file" in
    *.cpp|*.h) sed -i "1i // $line" "$file" ;;
    *)
      # Scripts: after the #! line, if there is one.
      if head -1 "$file" | grep -q '^#!'; then sed -i "1a # $line" "$file"; else sed -i "1i # $line" "$file"; fi ;;
  esac
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.py' '*.sh' '*.cmake' \
           'CMakeLists.txt' '.ci/run' | grep -v '^fuzz/corpus/')
if [ $check = 1 ] && [ ${#missing[@]} -gt 0 ]; then
  printf '%s: no SPDX line (run scripts/spdx.sh)\n' "${missing[@]}"
  exit 1
fi
exit 0
