#!/bin/sh
# Replays a corpus with a temporary folder of its own: the target's scratch
# files go there, and the folder must be empty again when the target ends.
# The folder lies on a tmpfs (/dev/shm) where the machine has one: targets
# that save through a replacement file wait on fsync, 5 to 75 times longer
# on a disk.
base=${TMPDIR:-/tmp}
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
  base=/dev/shm
fi
dir=$(mktemp -d "$base/tw_replay.XXXXXX") || exit 1
TMPDIR=$dir "$@"
status=$?
if ! rmdir "$dir" 2>/dev/null; then
  echo "left behind in $dir:" >&2
  ls -AR "$dir" >&2
  rm -rf "$dir"
  exit 1
fi
exit $status
