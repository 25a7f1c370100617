#!/usr/bin/env bash
# Builds the whole test suite with one sanitiser and runs it under Xvfb; any sanitiser report fails
# the test it happens in.
#   ./scripts/sanitize.sh asan|ubsan|tsan [ctest arguments]
# Each sanitiser has its own build folder: build/asan, build/ubsan, build/tsan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_build test

name="${1:?asan, ubsan or tsan}"
shift
case "$name" in
    asan) sanitizer=address ;;
    ubsan) sanitizer=undefined ;;
    tsan) sanitizer=thread ;;
    *) echo "unknown sanitiser: $name (asan, ubsan or tsan)" >&2; exit 1 ;;
esac

# Optimised like the shipped code, with line numbers in the reports. The prefix map keeps the
# clone's path out of the debug information, so clones share ccache entries.
build="$root/build/$name"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYRAFIELD_BUILD_TESTS=ON \
      -DGYRAFIELD_SANITIZER="$sanitizer" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." \
      -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=."
cmake --build "$build" -j "$jobs"

# The first report ends the program with a failing status. A failed allocation returns null as glibc's
# does, for the tests that make the Repeater's record buffer unobtainable on purpose. What
# ThreadSanitizer reports that is held sound is suppressed, each with its reason, in
# tests/tsan-suppressions.txt.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tests/tsan-suppressions.txt"

run_suite "$build" "$@"
