#!/usr/bin/env bash
# Checks that every project include in the plug-in's own code goes down the layers, and lists
# each one that does not as file:line. Exits 1 when there is any.
#
#   editor/     the window; may include everything below it. Its parts get their doors, never
#               the window itself: only the window's own files include editor/PluginEditor.h.
#               The parts (editor/<part>/) sit above the top of editor/: there only the window's
#               own files and EditorRefresh include a part; what parts share lives at the top
#   ui/         widgets and look-and-feels           } see nothing of processor/ but the parameter
#   state/      plug-in state, A/B, presets          } identifiers and the meter feed, nothing of
#                                                    } each other and nothing of editor/
#   processor/  the processor (maps parameters, reports latency, holds the engine and the
#               comparison state), the engine in processor/engine/ (runs a chunk, with its
#               parameter smoothing in EngineParameters), the oversampling stage, and the
#               DSP units in the feature folders (curves/, limiters/, oversampling/, stereo/,
#               vector/), which include none of the three above them; nothing of ui/ or editor/
#               (the processor's editor factory is defined in editor/)
#   assets/     the embedded images and fonts; includes nothing of the project
#
#   tools/check-layers.sh [source-root]
set -uo pipefail

root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root" || exit 2

# The only headers of processor/ that state/ and ui/ may include.
shared_with_state_and_ui="processor/ParameterIds.h processor/MeterFeed.h"

# processor/ files by role; every other file there is a DSP unit.
processor_files="processor/PluginProcessor.h processor/PluginProcessor.cpp"
oversampling_stage_files="processor/oversampling/OversamplingStage.h processor/oversampling/OversamplingStage.cpp"

# The window's own files: the only ones that include editor/PluginEditor.h.
window_files="editor/PluginEditor.h editor/PluginEditor.cpp editor/EditorFactory.cpp"
# The files at the top of editor/ that include the parts: the window's own and the refresh.
part_includers="$window_files editor/EditorRefresh.cpp"

violations=0

report()
{
    echo "$1: $2" >&2
    violations=$((violations + 1))
}

contains()
{
    local word
    for word in $1; do
        [[ "$word" == "$2" ]] && return 0
    done
    return 1
}

# Sets `role` to the part of processor/ a file belongs to: processor, engine, stage or unit.
processor_role()
{
    if contains "$processor_files" "$1"; then role=processor
    elif [[ "$1" == processor/engine/* ]]; then role=engine
    elif contains "$oversampling_stage_files" "$1"; then role=stage
    else role=unit
    fi
}

describe()
{
    case "$1" in
        processor) echo "the processor" ;;
        engine) echo "the engine" ;;
        stage) echo "the oversampling stage" ;;
        *) echo "DSP unit" ;;
    esac
}

# Sets `included` to the root-relative path an include names: root-relative as written, else
# relative to the including file's folder.
resolve()
{
    local file="$1" name="$2"
    if [[ -e "$name" ]]; then
        included="$name"
    elif [[ -e "${file%/*}/$name" ]]; then
        included="${file%/*}/$name"
    else
        included="$name"
        return
    fi
    if [[ "$included" == *..* || "$included" == *./* ]]; then
        included="$(realpath -m --relative-to="$root" "$included")"
    fi
}

check_include()
{
    local file="$1" line="$2" included="$3" role
    local from="${file%%/*}" to="${included%%/*}"
    local where="$file:$line"

    if [[ "$included" == editor/PluginEditor.h && "$from" == editor ]] && ! contains "$window_files" "$file"; then
        report "$where" "$file includes $included: a part of the window gets its doors (editor/WindowDoors.h), never the window"
    fi
    if [[ "$file" == editor/* && "$file" != editor/*/* && "$included" == editor/*/* ]] && ! contains "$part_includers" "$file"; then
        report "$where" "$file includes $included: at the top of editor/ only the window and EditorRefresh include a part; what parts share lives at the top"
    fi

    [[ "$from" == "$to" && "$from" != processor ]] && return 0

    case "$to" in
        editor)
            [[ "$from" == editor ]] || report "$where" "$from/ includes $included: nothing below editor/ includes editor/"
            ;;
        ui)
            case "$from" in
                processor) report "$where" "processor/ includes $included: the processor never reaches the widgets" ;;
                state) report "$where" "state/ includes $included: state/ and ui/ include nothing of each other" ;;
                assets) report "$where" "assets/ includes $included: assets/ includes nothing of the project" ;;
            esac
            ;;
        state)
            case "$from" in
                processor)
                    processor_role "$file"
                    [[ "$role" == processor ]] || report "$where" "$(describe "$role") includes $included: only the processor includes state/" ;;
                ui) report "$where" "ui/ includes $included: state/ and ui/ include nothing of each other" ;;
                assets) report "$where" "assets/ includes $included: assets/ includes nothing of the project" ;;
            esac
            ;;
        processor)
            case "$from" in
                state | ui)
                    contains "$shared_with_state_and_ui" "$included" \
                        || report "$where" "$from/ includes $included: of processor/, $from/ may include only ${shared_with_state_and_ui// / and }"
                    ;;
                assets) report "$where" "assets/ includes $included: assets/ includes nothing of the project" ;;
                processor)
                    local mine theirs
                    processor_role "$file"
                    mine="$role"
                    processor_role "$included"
                    theirs="$role"
                    case "$mine:$theirs" in
                        unit:processor | unit:engine | unit:stage)
                            report "$where" "DSP unit includes $included: DSP units include no header of the processor, the engine or the oversampling stage" ;;
                        stage:processor | stage:engine)
                            report "$where" "the oversampling stage includes $included: it sits below the engine and the processor" ;;
                        engine:processor)
                            report "$where" "the engine includes $included: it sits below the processor" ;;
                    esac
                    ;;
            esac
            ;;
    esac
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
while IFS= read -r match; do
    file="${match%%:*}"
    rest="${match#*:}"
    line="${rest%%:*}"
    [[ "${rest#*:}" =~ $include_pattern ]] || continue
    resolve "$file" "${BASH_REMATCH[1]}"
    check_include "$file" "$line" "$included"
done < <(find editor ui state processor assets \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort \
             | xargs -r grep -n -H -E "$include_pattern")

if ((violations > 0)); then
    echo "check-layers: $violations include(s) break the layer rules (tools/check-layers.sh and the README's Layout section say which)." >&2
    exit 1
fi
echo "check-layers: every include goes down the layers."
