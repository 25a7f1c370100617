#!/usr/bin/env bash
# The build scripts' choice of compiler cache (choose_compiler_cache in scripts/common.sh): ccache's
# folder when the user can write to all of it, else no cache (CCACHE_DISABLE=1) and a message naming
# the folder. Root may write to any folder, so as root the choice runs as nobody, and root stands for
# the other user whose folders nobody may not write to.
# Usage: compiler-cache-test.sh <source root>
set -euo pipefail
root="$1"

if ! command -v ccache >/dev/null; then
    echo "SKIPPED: ccache is not installed, so the scripts have no cache to choose."
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

if [[ $(id -u) -eq 0 ]]; then
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # Each case has a folder of its own in $work, which nobody owns down to the path given.
    own() { local path="${1#"$work"/}"; mkdir -p "$1" && chown -R nobody:nogroup "$work/${path%%/*}"; }
    foreign() { mkdir -p "$1" && chmod 755 "$1"; }

    if ! "${run_as[@]}" test -r "$root/scripts/common.sh"; then
        echo "SKIPPED: nobody cannot read $root/scripts/common.sh, so the choice cannot run as another user."
        exit 77
    fi
else
    # A folder the user may not write to stands for one another user made.
    run_as=()
    own() { mkdir -p "$1"; }
    foreign() { mkdir -p "$1" && chmod a-w "$1"; }
fi

fail() { echo "FAIL: $*"; exit 1; }

# Makes the choice as the scripts do, in a shell of its own, and checks what it chose.
check() # <case> <cache folder> <used|not used>
{
    local said
    said="$("${run_as[@]}" env -u CCACHE_DISABLE HOME="$work" CCACHE_DIR="$2" bash -c \
        'set -euo pipefail; source "$1/scripts/common.sh"; choose_compiler_cache 2>&1; echo "CCACHE_DISABLE=${CCACHE_DISABLE:-}"' \
        _ "$root")" || fail "$1: the choice failed: $said"

    if [[ "$3" == used ]]; then
        [[ "$said" == "CCACHE_DISABLE=" ]] || fail "$1: the cache in $2 is not used: $said"
    else
        [[ "$said" == *"$2 is not writable"*"CCACHE_DISABLE=1" ]] || fail "$1: the cache in $2 is used: $said"
    fi
}

own "$work/fresh"
check "a folder not made yet" "$work/fresh/ccache" used

own "$work/filled/ccache/0/a"
check "a folder of the user's own, with ccache's subfolders" "$work/filled/ccache" used

touch "$work/file"
check "a folder that cannot be made, under a file" "$work/file/ccache" "not used"

own "$work/others"
foreign "$work/others/ccache"
check "a folder another user made" "$work/others/ccache" "not used"

own "$work/shared/ccache"
foreign "$work/shared/ccache/0/a"
check "a folder of the user's own, with a subfolder another user made" "$work/shared/ccache" "not used"
echo "PASS"
