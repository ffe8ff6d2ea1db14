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
for header in processor/PluginProcessor.h processor/Engine.h processor/EngineParameters.h processor/PerSampleControls.h \
              processor/OversamplingStage.h processor/ClipKernel.h \
              processor/ParameterIds.h processor/MeterFeed.h state/PresetManager.h ui/BarButton.h \
              editor/PluginEditor.h assets/EmbeddedAssets.h; do
    put "$header" '#pragma once'
done

# Allowed: down the layers, the two shared headers, relative includes
# inside a folder, system and framework headers.
put editor/PluginEditor.cpp '#include "editor/PluginEditor.h"' '#include "processor/PluginProcessor.h"' '#include "ui/BarButton.h"' '#include "state/PresetManager.h"'
put editor/EditorFactory.cpp '#include "editor/PluginEditor.h"'
put processor/PluginProcessor.cpp '#include "processor/PluginProcessor.h"' '#include "processor/Engine.h"' '#include "state/PresetManager.h"'
put processor/Engine.cpp '#include "processor/Engine.h"' '#include "processor/OversamplingStage.h"' '#include "processor/ClipKernel.h"' '#include "processor/EngineParameters.h"'
put processor/EngineParameters.cpp '#include "processor/EngineParameters.h"' '#include "processor/PerSampleControls.h"'
put processor/StereoStage.h '#pragma once' '#include "processor/PerSampleControls.h"'
put processor/OversamplingStage.cpp '#include "OversamplingStage.h"' '#include "processor/ClipKernel.h"' '#include "assets/EmbeddedAssets.h"'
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
put state/Blob.cpp '// a comment' '#include "../processor/Engine.h"' '#include "ui/BarButton.h"' '#include "editor/PluginEditor.h"'
put processor/ClipKernel.cpp '#include "ClipKernel.h"' '#include "Engine.h"' '#include "processor/PluginProcessor.h"' '#include "state/PresetManager.h"'
put processor/OversamplingStage.h '#pragma once' '#include "processor/Engine.h"'
put processor/StereoStage.h '#pragma once' '#include "processor/PerSampleControls.h"' '#include "processor/EngineParameters.h"'
put processor/OversamplingStage.cpp '#include "OversamplingStage.h"' '#include "processor/EngineParameters.h"'
put processor/Engine.h '#pragma once' '#  include "processor/PluginProcessor.h"' '#include "ui/BarButton.h"'
put assets/EmbeddedAssets.cpp '#include "state/PresetManager.h"'
put processor/PluginProcessor.cpp '#include "processor/PluginProcessor.h"' '#include "editor/PluginEditor.h"'
put editor/TopBar.cpp '#include "editor/TopBar.h"' '#include "editor/PluginEditor.h"'

set +e
output="$(bash "$script" "$tree" 2>&1)"
status=$?
set -e

expected=(
    "assets/EmbeddedAssets.cpp:1:"
    "editor/TopBar.cpp:2:"
    "processor/ClipKernel.cpp:2:"
    "processor/ClipKernel.cpp:3:"
    "processor/ClipKernel.cpp:4:"
    "processor/Engine.h:2:"
    "processor/Engine.h:3:"
    "processor/OversamplingStage.h:2:"
    "processor/OversamplingStage.cpp:2:"
    "processor/PluginProcessor.cpp:2:"
    "processor/StereoStage.h:3:"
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
