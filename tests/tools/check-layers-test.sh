#!/usr/bin/env bash
# tools/check-layers.sh on a small tree of its own: every kind of broken include is reported as
# file:line and fails the check; the allowed ones pass.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-layers.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

put()
{
    mkdir -p "$tree/$(dirname "$1")"
    printf '%s\n' "${@:2}" > "$tree/$1"
}

# Headers the includes below name.
for header in processor/PluginProcessor.h processor/engine/Engine.h processor/engine/EngineParameters.h processor/stereo/PerSampleControls.h \
              processor/oversampling/OversamplingStage.h processor/curves/ClipKernel.h \
              processor/ParameterIds.h processor/MeterFeed.h state/PresetManager.h ui/BarButton.h \
              editor/PluginEditor.h editor/face/MainFace.h editor/ValueTexts.h assets/EmbeddedAssets.h; do
    put "$header" '#pragma once'
done

# Allowed: down the layers, the two shared headers, relative includes
# inside a folder, system and framework headers.
put editor/PluginEditor.cpp '#include "editor/PluginEditor.h"' '#include "processor/PluginProcessor.h"' '#include "ui/BarButton.h"' '#include "state/PresetManager.h"'
put editor/EditorFactory.cpp '#include "editor/PluginEditor.h"'
put editor/EditorRefresh.cpp '#include "editor/face/MainFace.h"'
put editor/face/MainFace.cpp '#include "editor/face/MainFace.h"' '#include "editor/ValueTexts.h"'
put processor/PluginProcessor.cpp '#include "processor/PluginProcessor.h"' '#include "processor/engine/Engine.h"' '#include "state/PresetManager.h"'
put processor/engine/Engine.cpp '#include "processor/engine/Engine.h"' '#include "processor/oversampling/OversamplingStage.h"' '#include "processor/curves/ClipKernel.h"' '#include "processor/engine/EngineParameters.h"'
put processor/engine/EngineParameters.cpp '#include "processor/engine/EngineParameters.h"' '#include "processor/stereo/PerSampleControls.h"'
put processor/stereo/StereoStage.h '#pragma once' '#include "processor/stereo/PerSampleControls.h"'
put processor/oversampling/OversamplingStage.cpp '#include "OversamplingStage.h"' '#include "processor/curves/ClipKernel.h"' '#include "assets/EmbeddedAssets.h"'
put ui/LedMeters.cpp '#include "ui/BarButton.h"' '#include "processor/MeterFeed.h"' '#include "processor/ParameterIds.h"' '#include <vector>' '#include "BinaryData.h"'
put state/PresetManager.cpp '#include "processor/ParameterIds.h"' '#include "assets/EmbeddedAssets.h"'

if ! output="$(bash "$script" "$tree" 2>&1)"; then
    echo "A tree that keeps the rules fails the check:"
    echo "$output"
    exit 1
fi

# Planted: one include of each broken kind.
put ui/Meter.cpp '#include "ui/BarButton.h"' '#include "processor/PluginProcessor.h"'
put ui/Menu.cpp '#include "state/PresetManager.h"'
put state/Blob.cpp '// a comment' '#include "../processor/engine/Engine.h"' '#include "ui/BarButton.h"' '#include "editor/PluginEditor.h"'
put processor/curves/ClipKernel.cpp '#include "ClipKernel.h"' '#include "../engine/Engine.h"' '#include "processor/PluginProcessor.h"' '#include "state/PresetManager.h"'
put processor/oversampling/OversamplingStage.h '#pragma once' '#include "processor/engine/Engine.h"'
put processor/stereo/StereoStage.h '#pragma once' '#include "processor/stereo/PerSampleControls.h"' '#include "processor/engine/EngineParameters.h"'
put processor/oversampling/OversamplingStage.cpp '#include "OversamplingStage.h"' '#include "processor/engine/EngineParameters.h"'
put processor/engine/Engine.h '#pragma once' '#  include "processor/PluginProcessor.h"' '#include "ui/BarButton.h"'
put assets/EmbeddedAssets.cpp '#include "state/PresetManager.h"'
put processor/PluginProcessor.cpp '#include "processor/PluginProcessor.h"' '#include "editor/PluginEditor.h"'
put editor/face/TopBar.cpp '#include "editor/face/TopBar.h"' '#include "editor/PluginEditor.h"'
put editor/ProcessorDoors.cpp '#include "editor/ValueTexts.h"' '#include "editor/face/MainFace.h"'

set +e
output="$(bash "$script" "$tree" 2>&1)"
status=$?
set -e

expected=(
    "assets/EmbeddedAssets.cpp:1:"
    "editor/face/TopBar.cpp:2:"
    "editor/ProcessorDoors.cpp:2:"
    "processor/curves/ClipKernel.cpp:2:"
    "processor/curves/ClipKernel.cpp:3:"
    "processor/curves/ClipKernel.cpp:4:"
    "processor/engine/Engine.h:2:"
    "processor/engine/Engine.h:3:"
    "processor/oversampling/OversamplingStage.h:2:"
    "processor/oversampling/OversamplingStage.cpp:2:"
    "processor/PluginProcessor.cpp:2:"
    "processor/stereo/StereoStage.h:3:"
    "state/Blob.cpp:2:"
    "state/Blob.cpp:3:"
    "state/Blob.cpp:4:"
    "ui/Menu.cpp:1:"
    "ui/Meter.cpp:2:"
)

failed=0
[[ $status -eq 1 ]] || { echo "expected exit status 1, got $status"; failed=1; }
for place in "${expected[@]}"; do
    grep -q "^$place " <<< "$output" || { echo "not reported: $place"; failed=1; }
done
reported="$(grep -c '^[a-z]*/[A-Za-z./]*:[0-9]*: ' <<< "$output" || true)"
[[ "$reported" -eq "${#expected[@]}" ]] || { echo "reported $reported places, expected ${#expected[@]}"; failed=1; }

if ((failed)); then
    echo "--- check-layers said:"
    echo "$output"
    exit 1
fi
echo "check-layers reports all ${#expected[@]} planted includes and passes the clean tree."
