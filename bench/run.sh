#!/usr/bin/env bash
# Builds the program in release mode and runs the benchmark.
#   bench/run.sh [runs] [sizes]   (default 5 runs per measurement; prints the tables,
#                                 then the mount's figures; "sizes": only the
#                                 volumes of every size)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
python3 "$root/bench/bench.py" "$build/quillon" "${1:-5}" "${@:2}"
[ "${2:-}" = sizes ] || python3 "$root/bench/mount_bench.py" "$build/quillon" "${1:-5}"
