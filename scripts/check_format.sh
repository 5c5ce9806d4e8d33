#!/usr/bin/env bash
# Refuses a C or C++ file of the tree that clang-format would change (each
# folder's .clang-format applies). Lists the files; `clang-format -i` on
# them mends them. Fails too, naming why, when it cannot check: no
# clang-format, another major version than the one setup installs (the
# layout differs between majors), or clang-format failing on its own (a
# broken .clang-format, a file it cannot read).
#   check_format.sh [file...]   only the files named (default: every one
#                               git tracks)
#   CLANG_FORMAT names the clang-format to run (default: the one on PATH).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format="${CLANG_FORMAT:-clang-format}"

fail() {
  echo "check_format: $*" >&2
  exit 2
}

want="$("$root/scripts/setup.sh" --clang-format-major)"
command -v "$format" >/dev/null 2>&1 ||
  fail "no $format found; scripts/setup.sh test installs clang-format $want"
version="$("$format" --version 2>&1)" || fail "$format --version failed: $version"
[[ $version =~ clang-format\ version\ ([0-9]+)\. ]] ||
  fail "cannot read a version in '$version' of $format"
have="${BASH_REMATCH[1]}"
[ "$have" = "$want" ] ||
  fail "$format is clang-format $have; the layout is clang-format $want's (scripts/setup.sh)"

if [ $# -gt 0 ]; then
  files=("$@")
else
  cd "$root"
  listed="$(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc')" ||
    fail "git ls-files failed: not a checkout?"
  mapfile -t files <<<"$listed"
  [ -n "${files[0]}" ] || fail "git lists no C or C++ files"
fi

# Without --Werror a layout fault is a warning and clang-format exits 0, so
# a non-zero exit is its own failure.
declare -A bad=()
rule='^(.*):[0-9]+:[0-9]+: warning: code should be clang-formatted'
# A few hundred files per call keep the command line short.
for ((i = 0; i < ${#files[@]}; i += 200)); do
  status=0
  out="$("$format" --dry-run -- "${files[@]:i:200}" 2>&1)" || status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s\n' "$out" >&2
    fail "$format failed (exit $status) before it could check the layout"
  fi
  while IFS= read -r line; do
    if [[ $line =~ $rule ]]; then bad["${BASH_REMATCH[1]}"]=1; fi
  done <<<"$out"
done
if [ ${#bad[@]} -gt 0 ]; then
  printf '%s\n' "${!bad[@]}" | sort >&2
  echo "${#bad[@]} file(s) differ from .clang-format" >&2
  exit 1
fi
