#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   fuzz/run.sh [seconds per target]     (default 60)
# Seeds: fresh volumes made by I, the real volumes in ../shared/fixtures when
# present, and a few command lines.  A crash, a hang (-timeout), a sanitizer
# report or an abort makes the script fail; the input is left in
# build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
fi

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# The program itself, to make the seed volumes.
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target quillon -j"$(nproc)" >/dev/null
quillon="$root/build/quillon"

seeds="$build/seeds"
rm -rf "$seeds" "$build/artifacts"
mkdir -p "$seeds/image" "$seeds/command" "$seeds/container" "$build/artifacts"
make_volume() {  # blocks headers name
  local f="$seeds/image/$3"
  head -c $(( $1 * 512 )) /dev/zero > "$f"
  (cd "$seeds/image" && printf 'V %s\nI %s\nY\nU [2,2]\nU [NAMED]\n' "$3" "$2" | "$quillon" >/dev/null)
}
make_volume 16 6 tiny.dsk
make_volume 64 20 small.dsk
make_volume 800 100 rx50.dsk
fixtures="$root/../shared/fixtures/volumes"
if [ -d "$fixtures" ]; then cp "$fixtures"/*.dsk "$seeds/image/"; fi
# Containers: the fixtures' diskette captures, and a small volume compressed
# and archived.
captures="$root/../shared/fixtures/containers"
if [ -d "$captures" ]; then cp "$captures"/*.imd "$captures"/*.td0 "$seeds/container/"; fi
gzip -c "$seeds/image/tiny.dsk" > "$seeds/container/tiny.gz"
(cd "$seeds/image" && tar cf "$seeds/container/tiny.tar" tiny.dsk small.dsk)
i=0
for line in 'D A:[2,2]*.TXT PRN' 'C/B B:[*] C:\MYDIR' 'R/B *.TXT [2,2]' 'E [*,*]*.*;*' \
            '[1,54]FOO.TXT;2' '[*,*]*.*' '[MYDIR]A%.B' 'U [3,4]' 'I 100' 'T X.TXT' 'M q' 'V DISK.DSK'; do
  printf '%s' "$line" > "$seeds/command/$i"; i=$((i + 1))
done

status=0
passed=0
failed=0
for target in fuzz_image fuzz_write fuzz_command fuzz_container; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  case $target in
    fuzz_command) seed="$seeds/command"; maxlen=200 ;;
    fuzz_container) seed="$seeds/container"; maxlen=524288 ;;
    *) seed="$seeds/image"; maxlen=524288 ;;
  esac
  echo "== $target: ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
       "$corpus" "$seed" > "$build/$target.log" 2>&1; then
    status=1
    failed=$((failed + 1))
    tail -n 60 "$build/$target.log"
  else
    passed=$((passed + 1))
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$build/$target.log" || true
done
echo "fuzz: $passed passed, $failed failed"
exit $status
