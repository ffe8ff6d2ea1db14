#!/usr/bin/env bash
# Installs what is missing, builds the Release plug-in, installs TROVANELLO.vst3 into ~/.vst3 and
# renders a short generated demo through the installed plug-in.
set -euo pipefail
source "$(dirname "$0")/prepare-build.sh"
build="$root/build/release"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTROVANELLO_BUILD_TESTS=OFF -DTROVANELLO_COPY_AFTER_BUILD=ON
cmake --build "$build" -j "$(nproc)"

demo="$root/build/demo"
mkdir -p "$demo"
"$build/trovanello-demo-signal" "$demo/demo-in.wav"
"$build/trovanello-render" --plugin "$HOME/.vst3/TROVANELLO.vst3" \
    --set Drive=60 --set ClipMode=Tube --set Ceiling=-1 --set Oversampling=HQ \
    "$demo/demo-in.wav" "$demo/demo-out.wav"
echo "Installed $HOME/.vst3/TROVANELLO.vst3; demo written to $demo/demo-out.wav"
