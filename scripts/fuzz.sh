#!/usr/bin/env bash
# Fuzzes the readers of outside data with libFuzzer and AddressSanitizer (clang).
#   ./scripts/fuzz.sh chunk|preset|chunk-deep|preset-deep [seconds] [libFuzzer options...]
#   ./scripts/fuzz.sh merge chunk|preset
# "chunk" and "preset" run each input through the readers' parsing and checks alone, thousands
# a second; the -deep targets restore it into a processor and save and restore it twice more,
# tens a second. Seconds default to 600; 0 leaves the limit to an option such as -runs=N.
# New inputs gather in build/fuzz/corpus-<chunk|preset>, seeded from fuzz/corpus/<chunk|preset>;
# "merge" adds those that reach code the committed corpus does not to fuzz/corpus (libFuzzer's
# merge through the fast target, as the smallest set it finds that reaches the same code, counting
# code reached and not how often, which keeps the committed set small); run it while no fuzzer
# is changing the build corpus. A crashing input is left in build/fuzz as crash-*, one that runs
# past the time-out (10 s, 60 s for the -deep targets) as timeout-*: copy it into
# fuzz/corpus/<chunk|preset> once the fault is fixed.
# Inputs are at most 16 kB unless an option says otherwise (the last -max_len given wins). To reach
# the readers' own size limit (4 MB of text, the largest shapes the readers must stay linear on):
#   ./scripts/fuzz.sh chunk 1800 -max_len=4194313 -len_control=0
# With a -max_len that large, the run also starts from seeds at the limit and a byte over it, made
# by fuzz/make-large-seeds.sh into a temporary folder (megabytes each, so not committed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_build test

target="${1:?chunk, preset, chunk-deep, preset-deep or merge}"
shift
merge=false
if [[ "$target" == merge ]]; then
    merge=true
    target="${1:?chunk or preset}"
    shift
fi
case "$target" in
    chunk) program=ChunkReaderFuzzer ;;
    preset) program=PresetReaderFuzzer ;;
    chunk-deep) program=ChunkRoundTripFuzzer ;;
    preset-deep) program=PresetRoundTripFuzzer ;;
    *) echo "unknown target: $target" >&2; exit 1 ;;
esac
kind="${target%-deep}"

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYRAFIELD_FUZZ=ON
cmake --build "$build" -j "$jobs" --target "$program"

corpus="$build/corpus-$kind"
mkdir -p "$corpus"
cp -n "$root/fuzz/corpus/$kind/"* "$corpus/"

# The preset targets write only into their own temporary folders; HOME is moved aside all the same.
fuzz_home="$(mktemp -d)"
large_seeds="$(mktemp -d)"
trap 'rm -rf "$fuzz_home" "$large_seeds"' EXIT
cd "$build"
if $merge; then
    HOME="$fuzz_home" "$build/fuzz/$program" -set_cover_merge=1 -use_counters=0 -max_len=16384 "$root/fuzz/corpus/$kind" "$corpus"
else
    seconds="${1:-600}"
    [[ $# -gt 0 ]] && shift
    # An input still running after the time-out is a hang, kept as timeout-* like a crash.
    [[ "$target" == *-deep ]] && timeout=60 || timeout=10
    max_len=16384
    for option in "$@"; do
        if [[ "$option" == -max_len=* ]]; then
            max_len="${option#-max_len=}"
        fi
    done
    if (( max_len >= 4194304 )); then
        "$root/fuzz/make-large-seeds.sh" "$kind" "$large_seeds"
    fi
    # New inputs go to the first folder only.
    HOME="$fuzz_home" "$build/fuzz/$program" -max_total_time="$seconds" -max_len=16384 -timeout="$timeout" "$@" "$corpus" "$large_seeds"
fi
