#!/bin/sh
# Replays a corpus with a temporary folder of its own: the target's scratch
# files go there, and the folder must be empty again when the target ends.
dir=$(mktemp -d) || exit 1
TMPDIR=$dir "$@"
status=$?
if ! rmdir "$dir" 2>/dev/null; then
  echo "left behind in $dir:" >&2
  ls -AR "$dir" >&2
  rm -rf "$dir"
  exit 1
fi
exit $status
