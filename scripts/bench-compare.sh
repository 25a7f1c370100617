#!/usr/bin/env bash
# Measures this checkout against another commit side by side: builds the engine benchmark and the
# Release VST3 bundle of both (the other commit in a temporary worktree next to this one), runs the
# two engine benchmarks alternately, then the host-side benchmark through both bundles alternately,
# RUNS times each, and prints every scene's median real-time factor for both and their ratio.
# Both engine benchmarks are built from this checkout's benchmark sources, so they run the same scenes.
#
#   scripts/bench-compare.sh COMMIT [RUNS]      (RUNS defaults to 5)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

commit="${1:?usage: scripts/bench-compare.sh COMMIT [RUNS]}"
runs="${2:-5}"
prepare_build test

short="$(git -C "$root" rev-parse --short "$commit^{commit}")"
current="$(git -C "$root" rev-parse --short HEAD)"
[[ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]] && current="$current+changes"
other="$(dirname "$root")/$(basename "$root")-compare-$short"
results="$(mktemp -d)"
cleanup() {
    git -C "$root" worktree remove --force "$other" >/dev/null 2>&1 || rm -rf "$other"
    rm -rf "$results"
}
trap cleanup EXIT

git -C "$root" worktree add --force --detach "$other" "$short" >/dev/null
cp "$root/bench/"*.cpp "$root/bench/"*.h "$other/bench/"

# build TREE TARGETS...: the test configuration (no link-time optimisation) for the benchmarks,
# and the shipped configuration for the bundle. ccache shares the objects between the trees.
build() {
    local tree="$1"
    shift
    echo "Building $* and the Release bundle in $tree" >&2
    CCACHE_BASEDIR="$tree" cmake -S "$tree" -B "$tree/build/tests" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGYRAFIELD_BUILD_TESTS=ON >/dev/null
    CCACHE_BASEDIR="$tree" cmake --build "$tree/build/tests" -j "$jobs" --target "$@" >/dev/null
    CCACHE_BASEDIR="$tree" cmake -S "$tree" -B "$tree/build/bench-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGYRAFIELD_INSTALL_TO_USER_FOLDER=OFF >/dev/null
    CCACHE_BASEDIR="$tree" cmake --build "$tree/build/bench-release" -j "$jobs" --target Gyrafield_VST3 >/dev/null
}

build "$root" GyrafieldBench GyrafieldHostBench
build "$other" GyrafieldBench

engine() { echo "$1/build/tests/bench/GyrafieldBench"; }
bundle() { echo "$1/build/bench-release/Gyrafield_artefacts/Release/VST3/Gyrafield.vst3"; }
host="$root/build/tests/bench/host/GyrafieldHostBench_artefacts/Release/GyrafieldHostBench"

# Keeps "build<TAB>block size<TAB>scene<TAB>factor" for every scene line of a benchmark's output.
collect() {
    awk -v build="$1" '
        /^Blocks of/ { block = $3 }
        /^  [^ ].*[0-9]x/ {
            name = substr($0, 3, 28); sub(/ +$/, "", name)
            for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9.]+x$/) { sub(/x$/, "", $i); print build "\t" block "\t" name "\t" $i; break }
        }' >>"$results/factors"
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; ++run)); do
    echo "Engine benchmark, round $run of $runs" >&2
    "$(engine "$root")" | collect "$current"
    "$(engine "$other")" | collect "$short"
done

for ((run = 1; run <= runs; ++run)); do
    echo "VST3 host benchmark, round $run of $runs" >&2
    "$host" "$(bundle "$root")" | collect "$current VST3"
    "$host" "$(bundle "$other")" | collect "$short VST3"
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "Median real-time factor of $runs runs each, alternating; ratio = $current / $short"
echo "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load average $load_before at the start, $load_after at the end"
echo
awk -F'\t' -v new="$current" -v old="$short" '
    function median(key,   n, i, j, v, sorted) {
        n = count[key]
        for (i = 1; i <= n; ++i) sorted[i] = value[key, i]
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) { v = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = v }
        return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    {
        through = $1 ~ / VST3$/ ? "VST3" : "engine"
        key = $1 SUBSEP $2 SUBSEP $3
        value[key, ++count[key]] = $4
        scene = through SUBSEP $2 SUBSEP $3
        if (!(scene in seen)) { seen[scene] = 1; order[++scenes] = scene }
    }
    END {
        printf "%-7s %-6s %-24s %12s %12s %7s\n", "through", "block", "scene", old, new, "ratio"
        for (s = 1; s <= scenes; ++s) {
            split(order[s], part, SUBSEP)
            suffix = part[1] == "VST3" ? " VST3" : ""
            o = median(old suffix SUBSEP part[2] SUBSEP part[3]); n = median(new suffix SUBSEP part[2] SUBSEP part[3])
            printf "%-7s %-6s %-24s %11.0fx %11.0fx %6.2fx\n", part[1], part[2], part[3], o, n, n / o
        }
    }' "$results/factors"
