#!/usr/bin/env bash
# Builds the program in release mode and measures it against its floors.
#   bench/run.sh [runs]                 every command against its floor (goal.py;
#                                       default 9 alternated runs), then the mount
#   bench/run.sh --detail [runs] [sizes]  also the older, broader tables
#                                       (bench.py; "sizes": only the volumes of
#                                       every size)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
detail=0
if [[ "${1:-}" == "--detail" ]]; then detail=1; shift; fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null
python3 "$root/bench/goal.py" "$build/quillon" "${1:-9}"
python3 "$root/bench/mount_bench.py" "$build/quillon" "${1:-5}"
if [[ $detail == 1 ]]; then python3 "$root/bench/bench.py" "$build/quillon" "${1:-5}" "${@:2}"; fi
