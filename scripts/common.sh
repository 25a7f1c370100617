# Shared by the build scripts: ccache settings that let clones of this repository share one cache.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_DIR="${CCACHE_DIR:-/var/tmp/gyrafield-ccache}"
jobs="${GYRAFIELD_JOBS:-$(nproc)}"
