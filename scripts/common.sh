# Shared by the build scripts: ccache settings that let clones of this repository share one cache.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
jobs="${GYRAFIELD_JOBS:-$(nproc)}"

# Installs the Debian packages the build needs ("test": and the test suite's), then checks the
# compiler cache.
prepare_build() {
    "$root/scripts/install-deps.sh" "$@"
    choose_compiler_cache
}

# Each user keeps ccache's own per-user folder (or CCACHE_DIR): a folder shared between users is
# writable only by whoever created it, and ccache fails every compile of the others. Where the
# folder cannot be written, the build goes on without the cache (CCACHE_DISABLE=1).
choose_compiler_cache() {
    local cache
    cache="$(ccache --get-config cache_dir)"
    if ! mkdir -p "$cache" 2>/dev/null || [[ -n "$(find "$cache" -maxdepth 2 -type d ! -writable -print -quit)" ]]; then
        echo "ccache: $cache is not writable: building without the cache (CCACHE_DIR chooses another folder)" >&2
        export CCACHE_DISABLE=1
    fi
}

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
