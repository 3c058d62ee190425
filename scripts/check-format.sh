#!/usr/bin/env bash
# Checks that every C and C++ source of the project is as clang-format writes it
# with the project's .clang-format. Prints the first differences and exits 1 when
# any file differs; `clang-format -i FILE` formats a file.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages clang-format

cd "$QV_ROOT"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cpp')
else
  mapfile -d '' files < <(find . -path ./build -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0)
fi

if ! out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 64 clang-format --dry-run -Werror 2>&1); then
  printf '%s\n' "$out" | head -40
  echo "Sources differ from .clang-format (above); format them with: clang-format -i FILE..." >&2
  exit 1
fi
echo "== format: ${#files[@]} sources as .clang-format writes them"
