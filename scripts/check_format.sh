#!/usr/bin/env bash
# Refuses a C or C++ file of the tree that clang-format would change (each
# folder's .clang-format applies). Lists the files; `clang-format -i` on
# them mends them.
#   check_format.sh [file...]   only the files named (default: every one
#                               git tracks)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format="${CLANG_FORMAT:-clang-format}"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc')
fi
bad=()
# A few hundred files per call keep the command line short.
for ((i = 0; i < ${#files[@]}; i += 200)); do
  while IFS= read -r f; do
    [ -n "$f" ] && bad+=("$f")
  done < <("$format" --dry-run --Werror "${files[@]:i:200}" 2>&1 |
           sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
           sort -u)
done
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s\n' "${bad[@]}" | sort -u >&2
  echo "$(printf '%s\n' "${bad[@]}" | sort -u | wc -l) file(s) differ from .clang-format" >&2
  exit 1
fi
