#!/usr/bin/env bash
# Builds a stand-in plug-in with the build's own gyrafield_use_patched_juce_module against a stand-in
# juce_audio_plugin_client, then changes the module as a package upgrade does: new content in files dated
# older than the last build. The build must compile a freshly patched copy of the new module, or stop
# where the patch no longer applies; a module whose content is the same, whatever its dates, rebuilds
# nothing. A new patch is applied afresh too. The program's own source includes the module's headers:
# the build that changes them compiles it again, and leaves the next one nothing to do.
# Usage: patched-module-copy-test.sh <source root> <cmake> <generator> <make program> <C++ compiler>
set -euo pipefail
root="$1" cmake="$2" generator="$3" make_program="$4" cxx="$5"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
module="$work/modules/juce_audio_plugin_client"
build="$work/build"
copy="$build/juce_patched/juce_audio_plugin_client"
program="$build/StandInPlugin"
# The build's tools are copied, so that the test may change the patch.
tools="$work/tools"
mkdir -p "$tools"
cp -r "$root/cmake" "$root/patches" "$tools/"
patch="$tools/patches/juce-vst3-wrapper.patch"
wrapper=VST3/juce_VST3_Wrapper.cpp
header=utility/juce_LinuxMessageThread.h
# The module's files that the patch changes, as paths inside the module.
mapfile -t patched_files < <(awk '/^\+\+\+ b\// { sub(/\r$/, ""); sub(/^\+\+\+ b\/[^\/]*\//, ""); print }' "$patch")
unpatched_files=()
for file in "${patched_files[@]}"; do unpatched_files+=("--exclude=$(basename "$file")"); done

fail() { echo "FAIL: $*"; exit 1; }

# The first line the patch adds to a file of the module with a word in it: a brace alone is found in
# the unpatched text too.
added_line() # <file in the module>
{
    awk -v file="$1" '/^\+\+\+ b\// { sub(/\r$/, ""); inFile = substr($0, length($0) - length(file) + 1) == file; next }
                      inFile && /^\+[^+].*[[:alpha:]]/ { sub(/\r$/, ""); print substr($0, 2); exit }' "$patch"
}

# Refreshes the patch as its author would: that line now ends with a comment.
revise_added_line() # <file in the module>
{
    awk -v file="$1" '/^\+\+\+ b\// { sub(/\r$/, ""); inFile = substr($0, length($0) - length(file) + 1) == file }
                      ! done && inFile && /^\+[^+].*[[:alpha:]]/ { crlf = sub(/\r$/, ""); $0 = $0 " // revised" (crlf ? "\r" : ""); done = 1 }
                      { print }' "$patch" >"$patch.new"
    mv "$patch.new" "$patch"
}

# Each file of the stand-in module that the patch changes holds the text the patch changes in it, in
# a raw string that the compiler takes whatever it holds (unbalanced comments among it); the wrapper
# also holds a function saying which release of the wrapper and of the module's header the program
# was built from. The optional sed expression alters the text the patch expects.
upgrade_module() # <wrapper release> <header release> [sed expression]
{
    mkdir -p "$module"
    echo '#include "VST3/juce_VST3_Wrapper.cpp"' >"$module/juce_audio_plugin_client_VST3.cpp"
    echo "#define HEADER_RELEASE \"$2\"" >"$module/juce_audio_plugin_client.h"
    local file
    for file in "${patched_files[@]}"; do
        mkdir -p "$module/$(dirname "$file")"
        {
            if [[ "$file" == "$wrapper" ]]; then
                echo '#include <juce_audio_plugin_client/juce_audio_plugin_client.h>'
                echo "const char* wrapperRelease() { return \"wrapper $1, header \" HEADER_RELEASE; }"
            fi
            echo '[[maybe_unused]] static const char* const patchedText = R"patched-text('
            awk -v file="$file" '/^--- a\// { inHunk = 0; next }
                                 /^\+\+\+ b\// { sub(/\r$/, ""); inFile = substr($0, length($0) - length(file) + 1) == file; next }
                                 /^@@/ { inHunk = inFile; next }
                                 inHunk && /^[ -]/ { print substr($0, 2) }' "$patch" | sed -e "${3:-}"
            echo ')patched-text";'
        } >"$module/$file"
    done
    # dpkg gives the files the package's own dates, older than any build made since.
    find "$module" -type f -exec touch -d 2020-01-01 {} +
}

build() { "$cmake" --build "$build" >"$work/build.log" 2>&1; }

expect_nothing_rebuilt() # <step>
{
    local before
    before="$(stat -c %y "$copy/VST3/juce_VST3_Wrapper.cpp" "$program")"
    build || { cat "$work/build.log"; fail "$1: the build failed"; }
    [[ "$(stat -c %y "$copy/VST3/juce_VST3_Wrapper.cpp" "$program")" == "$before" ]] ||
        { cat "$work/build.log"; fail "$1: the copy was patched again or the program relinked"; }
}

# The program prints the releases its wrapper was built from, then the module's header release and the
# patched header its own source was compiled with.
expect_program() # <step> <wrapper release> <header release>
{
    build || { cat "$work/build.log"; fail "$1: the build failed"; }
    local said expected="wrapper $2, header $3"$'\n'"program, header $3"
    said="$("$program")"
    [[ "$(head -n 2 <<<"$said")" == "$expected" ]] ||
        { cat "$work/build.log"; fail "$1: the program was built from \"$(head -n 2 <<<"$said")\", not \"$expected\""; }
    diff -r "${unpatched_files[@]}" "$module" "$copy" || fail "$1: the copy is not the module's"
    local file
    for file in "$wrapper" "$header"; do
        grep -qF "$(added_line "$file")" "$copy/$file" || fail "$1: the copy of $file is not patched"
    done
    grep -qF "$(added_line "$header")" <<<"$said" ||
        { cat "$work/build.log"; fail "$1: the program was compiled against $header as it was before the patch changed"; }
    # Whatever the build made from the copy was compiled against it: a second build has nothing left.
    expect_nothing_rebuilt "$1, built again"
}

expect_stop() # <step>
{
    if build; then
        cat "$work/build.log"
        fail "$1: the build went on although the patch no longer applies"
    fi
    grep -q "hunks\? FAILED" "$work/build.log" || { cat "$work/build.log"; fail "$1: the build failed, but not on the patch"; }
}

upgrade_module 1 1
dropped_file="$module/utility/juce_DroppedByAnUpgrade.h"
touch -d 2020-01-01 "$dropped_file"
"$cmake" -S "$root/tests/build-tools/stand-in-plugin" -B "$build" -G "$generator" \
    -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_CXX_COMPILER="$cxx" \
    -DGYRAFIELD_SOURCE_DIR="$tools" -DJUCE_MODULES_DIR="$work/modules" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the stand-in plug-in did not configure"; }

expect_program "the first build" 1 1

upgrade_module 2 1
expect_program "the wrapper changed, dated older than the build" 2 1

upgrade_module 2 2
expect_program "the module's header changed, dated older than the build" 2 2

rm "$dropped_file"
expect_program "an upgrade took a file out of the module" 2 2

find "$module" -type f -exec touch {} +
expect_nothing_rebuilt "the module's files dated anew, their content the same"

upgrade_module 3 2 's/for now we only store the bypass value/the bypass and more/'
expect_stop "the wrapper changed where the patch applies"
expect_stop "built again after that"

upgrade_module 3 2
expect_program "the wrapper changed again so that the patch applies" 3 2

# A refreshed patch changes a line it adds; the module stays as it is.
revise_added_line "$wrapper"
expect_program "the patch changed a line it adds to the wrapper" 3 2

revise_added_line "$header"
expect_program "the patch changed a line it adds to a header" 3 2
echo "PASS"
