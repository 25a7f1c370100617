#!/usr/bin/env bash
# Ardour, a real VST3 host, records white noise on a track, plays it through Gyrafield with a Delay placed
# through the plug-in's state, renders the session, then reloads and re-saves it and renders again.
# Every failure names the step it happened in and shows the end of that step's log.
# Usage: run-ardour-test.sh <ArdourSessionTool> <Gyrafield.vst3> <folder of this script>
set -Eeuo pipefail
tool="$1"; bundle="$2"; here="$3"

step="install Ardour"
if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
           $sudo apt-get install -y --no-install-recommends ardour; } >/dev/null 2>&1; then
        echo "SKIPPED: Ardour could not be installed, so the plug-in was not tested in a real DAW."
        exit 77
    fi
fi

# fail <message> [log]: names the step, and shows the end of the log that tells more.
fail()
{
    echo "FAIL in step '$step': $1"
    if [[ -n "${2:-}" && -s "$2" ]]; then
        echo "--- the end of $(basename "$2"):"
        tail -n 30 "$2" | tr '\r' '\n' | tail -n 30
    fi
    exit 1
}
trap 'fail "a command stopped with exit status $?"' ERR

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" VST3_PATH="$work/vst3"
mkdir -p "$HOME" "$VST3_PATH"
cp -r "$bundle" "$VST3_PATH/"

step="scan the plug-in"
# Ardour drops a cached plug-in whose module is newer than its cache entry; the copy must look older.
find "$VST3_PATH" -exec touch -d '-1 minute' {} +
status=0
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$VST3_PATH/Gyrafield.vst3" \
    >"$work/scan.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "Ardour's scanner failed (exit status $status, 124 means timed out)" "$work/scan.log"

# ardour7-lua exits 0 even when the script fails: the script says when it is done, and which of its own steps
# it is in, so that one that fails or hangs shows where.
run_lua()
{
    local log="$work/$1.log" status=0
    SESSION_DIR="$work/session" SCRIPT_DIR="$here" timeout 240 ardour7-lua "$here/$1.lua" >"$log" 2>&1 || status=$?
    if ! grep -q "^GYRAFIELD_LUA_OK" "$log"; then
        local reached
        reached="$(grep "^GYRAFIELD_STEP " "$log" | tail -n 1 | cut -d' ' -f2-)" || true
        fail "$1.lua did not finish; it was in its step '${reached:-before its first}' (exit status $status, 124 means timed out)" "$log"
    fi
}

# ardour7-export fails now and then at the start of an export on its own, with no plug-in in the session at
# all: it deadlocks (its main thread waits for the butler thread, which waits in turn), in one export of five
# on a busy machine, or it aborts with a glibc heap-corruption message, with only Ardour's frames in the
# backtrace. The session renders in seconds when exported again, so those two are retried; any other failure
# fails the test at once. The message may follow the export's progress on the same line (it rewrites that
# line in place).
ardour_heap_abort='(^|[[:space:]])((free|malloc|realloc|munmap_chunk|malloc_consolidate)\(\): |double free or corruption|corrupted size vs\. prev_size|corrupted double-linked list)'
render() # <name> <output>
{
    local status log="$work/$1.log"
    for attempt in 1 2 3 4 5; do
        status=0
        rm -f "$2"
        timeout 90 ardour7-export -b float -o "$2" "$work/session" session >"$log" 2>&1 || status=$?
        [[ $status -eq 0 && -s "$2" ]] && return 0
        if [[ $status -eq 124 ]]; then
            echo "the $1 render stalled in Ardour's export start (attempt $attempt, timed out); retrying"
        elif [[ $status -eq 134 ]] && grep -Eq "$ardour_heap_abort" "$log"; then
            echo "the $1 render aborted with Ardour's glibc heap message (attempt $attempt):"
            grep -E "$ardour_heap_abort" "$log" | head -n 3
        else
            fail "Ardour's export failed (exit status $status)" "$log"
        fi
    done
    fail "Ardour's export stalled or aborted five times" "$log"
}

step="record the session"
run_lua record-session

step="write Gyrafield's state into the session"
"$tool" write-chunk "$work/session/session.ardour"

step="find the take"
mapfile -t takes < <(find "$work/session/interchange" -name '*.wav')
[[ ${#takes[@]} -eq 1 ]] || fail "expected one recorded file, found ${#takes[@]}: ${takes[*]}"
take="${takes[0]}"

# Ardour's export does not always start a render the same way on a busy machine: in about one export of ten
# the session's sound began 16 samples later, or the whole session was read 16 samples early. The plug-in
# then hears a different start, and through the Delay's feedback two renders of one session differ to the
# end. With the take starting in silence, a later start changes nothing, and an early read shifts a render
# whole, which the comparison allows.
step="silence the start of the take"
"$tool" silence-start "$take" 500

step="render the recorded session"
render first "$work/first.wav"

step="check the echo in the render"
"$tool" check-echo "$take" "$work/first.wav" 250

step="reload and save the session"
run_lua resave-session

step="render the reloaded session"
render second "$work/second.wav"

step="compare the renders"
"$tool" compare "$work/first.wav" "$work/second.wav"
echo "Ardour played, saved and restored Gyrafield."
