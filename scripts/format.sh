#!/usr/bin/env bash
# Formats every C++ source of the project in place; with --check only reports what differs.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | grep -v '^third_party/' || true)
[ -z "$files" ] && exit 0
if [ "${1:-}" = "--check" ]; then
  echo "$files" | xargs clang-format --dry-run -Werror
else
  echo "$files" | xargs clang-format -i
fi
