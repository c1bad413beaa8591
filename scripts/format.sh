#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ source of the project in place; with --check only reports what differs.
set -euo pipefail
cd "$(dirname "$0")/.."
# A failing git must fail the check, not leave it with nothing to look at.
listed=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
files=$(echo "$listed" | grep -v '^third_party/' || true)
[ -z "$files" ] && { echo "no C++ sources found" >&2; exit 1; }
if [ "${1:-}" = "--check" ]; then
  echo "$files" | xargs clang-format --dry-run -Werror
else
  echo "$files" | xargs clang-format -i
fi
