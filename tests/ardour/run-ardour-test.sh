#!/usr/bin/env bash
# Ardour, a real VST3 host, records white noise on a track, plays it through Gyrafield with a Delay placed
# through the plug-in's state, renders the session, then reloads and re-saves it and renders again.
# Usage: run-ardour-test.sh <ArdourSessionTool> <Gyrafield.vst3> <folder of this script>
set -euo pipefail
tool="$1"; bundle="$2"; here="$3"

if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
           $sudo apt-get install -y --no-install-recommends ardour; } >/dev/null 2>&1; then
        echo "SKIPPED: Ardour could not be installed, so the plug-in was not tested in a real DAW."
        exit 77
    fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" VST3_PATH="$work/vst3"
mkdir -p "$HOME" "$VST3_PATH"
cp -r "$bundle" "$VST3_PATH/"

# Ardour drops a cached plug-in whose module is newer than its cache entry; the copy must look older.
find "$VST3_PATH" -exec touch -d '-1 minute' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$VST3_PATH/Gyrafield.vst3"

run_lua() # ardour7-lua exits 0 even when the script fails: look for the script's own success line
{
    local log="$work/$1.log" status=0
    SESSION_DIR="$work/session" timeout 120 ardour7-lua "$here/$1.lua" >"$log" 2>&1 || status=$?
    if ! grep -q "^GYRAFIELD_LUA_OK" "$log"; then
        echo "FAIL: $1.lua did not finish (exit status $status, 124 means timed out):"; tail -n 30 "$log"; exit 1
    fi
}

# ardour7-export fails now and then at the start of an export on its own, with no plug-in in the session
# at all: it deadlocks (its main thread waits for the butler thread, which waits in turn), or it aborts
# with a glibc heap-corruption message, with only Ardour's frames in the backtrace. The session renders
# in seconds when exported again, so those two are retried; any other failure fails the test at once.
# The message may follow the export's progress on the same line (it rewrites that line in place).
ardour_heap_abort='(^|[[:space:]])((free|malloc|realloc|munmap_chunk|malloc_consolidate)\(\): |double free or corruption|corrupted size vs\. prev_size|corrupted double-linked list)'
render()
{
    local status
    for attempt in 1 2 3; do
        status=0
        rm -f "$2"
        timeout 60 ardour7-export -b float -o "$2" "$work/session" session >"$work/$1.log" 2>&1 || status=$?
        [[ $status -eq 0 && -s "$2" ]] && return 0
        if [[ $status -eq 124 ]]; then
            echo "the $1 render stalled in Ardour's export start (attempt $attempt, timed out); retrying"
        elif [[ $status -eq 134 ]] && grep -Eq "$ardour_heap_abort" "$work/$1.log"; then
            echo "the $1 render aborted with Ardour's glibc heap message (attempt $attempt):"
            grep -E "$ardour_heap_abort" "$work/$1.log" | head -n 3
        else
            echo "FAIL: the $1 render failed (exit status $status):"; tail -n 20 "$work/$1.log"; exit 1
        fi
    done
    echo "FAIL: the $1 render stalled or aborted in Ardour three times"; exit 1
}

run_lua record-session
"$tool" write-chunk "$work/session/session.ardour"
take="$(find "$work/session/interchange" -name '*.wav' | head -n 1)"

render first "$work/first.wav"
"$tool" check-echo "$take" "$work/first.wav" 250

run_lua resave-session
render second "$work/second.wav"
"$tool" compare "$work/first.wav" "$work/second.wav"
echo "Ardour played, saved and restored Gyrafield."
