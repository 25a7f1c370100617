#!/usr/bin/env bash
# Builds the Release plug-in and installs Gyrafield.vst3 into ~/.vst3.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare_build

cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DGYRAFIELD_INSTALL_TO_USER_FOLDER=ON
cmake --build "$root/build/release" --target Gyrafield_VST3 -j "$jobs"
echo "Installed: $HOME/.vst3/Gyrafield.vst3"
