# Shared by the build scripts: ccache settings that let clones of this repository share one cache.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_DIR="${CCACHE_DIR:-/var/tmp/gyrafield-ccache}"
jobs="${GYRAFIELD_JOBS:-$(nproc)}"

# Runs CTest in a build folder under Xvfb, with a temporary HOME so no test touches the real one.
run_suite() {
    local build="$1"
    shift
    local test_home
    test_home="$(mktemp -d)"
    mkdir -p "$build/test-output"
    (cd "$build" && HOME="$test_home" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --output-on-failure -j "$jobs" "$@") || { local status=$?; rm -rf "$test_home"; return $status; }
    rm -rf "$test_home"
}
