#!/usr/bin/env bash
# Builds quillon when needed and runs it with the given arguments, in the
# current directory (so image and host files are found where you are).
#   ./run.sh                 interactive prompt
#   ./run.sh D A:[*]         one command, then exit
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
if ! log=$( { [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build"; } 2>&1 &&
            cmake --build "$build" --target quillon -j"$(nproc)" 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi
exec "$build/quillon" "$@"
