#!/usr/bin/env bash
# Fuzzes one of the readers of outside data with libFuzzer and AddressSanitizer (clang).
#   ./scripts/fuzz.sh chunk|preset [seconds]
# New inputs gather in build/fuzz/corpus-<target>, seeded from fuzz/corpus/<target>; a crashing
# input is left in build/fuzz as crash-*: copy it into fuzz/corpus/<target> once fixed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/scripts/install-deps.sh" test

target="${1:?chunk or preset}"
seconds="${2:-600}"
case "$target" in
    chunk) program=ChunkReaderFuzzer ;;
    preset) program=PresetReaderFuzzer ;;
    *) echo "unknown target: $target" >&2; exit 1 ;;
esac

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYRAFIELD_FUZZ=ON
cmake --build "$build" -j "$jobs" --target "$program"

corpus="$build/corpus-$target"
mkdir -p "$corpus"
cp -n "$root/fuzz/corpus/$target/"* "$corpus/"

# The preset target writes only into its own temporary folder; HOME is moved aside all the same.
fuzz_home="$(mktemp -d)"
trap 'rm -rf "$fuzz_home"' EXIT
cd "$build"
HOME="$fuzz_home" "$build/fuzz/$program" -max_total_time="$seconds" -max_len=16384 "$corpus"
