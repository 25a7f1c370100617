#!/usr/bin/env bash
# Builds the plug-in, the test suite and the benchmark, then runs every test with CTest.
# Window tests need an X display: the suite runs under Xvfb. Tests get a temporary HOME.
#
# CMake takes the compiler and flags from CC, CXX, CFLAGS, CXXFLAGS and LDFLAGS when it first
# configures a build folder, and keeps them there: give each set of flags its own folder.
#   GYRAFIELD_BUILD_DIR   build folder (default build/tests)
#   GYRAFIELD_BUILD_TYPE  CMake build type (default Release; Debian's packaging uses None)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_build test

build="${GYRAFIELD_BUILD_DIR:-$root/build/tests}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${GYRAFIELD_BUILD_TYPE:-Release}" -DGYRAFIELD_BUILD_TESTS=ON
grep -E '^CMAKE_(BUILD_TYPE|C_COMPILER|CXX_COMPILER|C_FLAGS|CXX_FLAGS|SHARED_LINKER_FLAGS|EXE_LINKER_FLAGS):' \
    "$build/CMakeCache.txt"
cmake --build "$build" -j "$jobs"

run_suite "$build" "$@"
