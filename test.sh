#!/usr/bin/env bash
# Builds quillon and its tests when needed and runs every test; the exit
# status is non-zero when anything fails.  Arguments go to ctest:
#   ./test.sh -LE rsx     everything but the minutes that real RSX takes
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
