#!/usr/bin/env bash
# Builds the plug-in, the test suite and the benchmark, then runs every test with CTest.
# Window tests need an X display: the suite runs under Xvfb. Tests get a temporary HOME.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/scripts/install-deps.sh" test

build="$root/build/tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRAFIELD_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"

run_suite "$build" "$@"
