#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) Gyrafield needs.
# Only missing packages are fetched, so a prepared machine skips apt-get entirely.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config ccache patch juce-modules-source
          libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
          libxcomposite-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev)
if [[ "${1:-}" == "test" ]]; then
    packages+=(libgtest-dev libbenchmark-dev clang libclang-rt-dev libxtst-dev xvfb xauth x11-utils fonts-dejavu-core)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
