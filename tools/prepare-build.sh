# Sourced by the build scripts: run from the repository root, install what is missing, and let
# ccache share results between build folders (juce_core uses __DATE__ and __TIME__).
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
bash tools/install-deps.sh
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
