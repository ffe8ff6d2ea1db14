#pragma once

// The one door that tests and benchmarks have into the window's insides.

#include "editor/PluginEditor.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

// The tests' one door into the window's insides: its parts, whose public functions are the doors
// the window itself uses; the parts' widgets, which only their own part writes; and the little
// state a test has to read or set directly.
struct EditorTestSeam
{
    using Editor = TrovanelloAudioProcessorEditor;

    // Every widget of the window, each written only by the part that owns it.
    struct Widgets
    {
        MainFaceWidgets& mainFace;
        TopBarWidgets& topBar;
        AdvancedControlsWidgets& advanced;
        InfoPanelWidgets& info;
        TuningPanelWidgets& tuning;
        EphemeralOverlay& clickFlashOverlay;
        EphemeralOverlay& bypassDimmer;
        Editor::MonoBackgroundLayer& monoBackground;
        juce::Image& backgroundImage;
    };

    // The parts by name, and the clock their deadlines read.
    struct Parts
    {
        ABControls& ab;
        AdvancedControls& advanced;
        WindowClock& clock;
        CommandDispatch& commands;
        InfoPanel& info;
        MainFace& mainFace;
        OverlayStack& overlays;
        PresetControls& presets;
        EditorRefresh& refresh;
        TopBar& topBar;
        TuningPanel& tuning;
    };

    // The preset controls' copies of the slots' keys, their list and their menu state.
    struct PresetState
    {
        PresetManager*& presetManager;
        std::array<juce::String, 2>& slotPresetKeys;
        std::vector<PresetListEntry>& presetList;
        bool& presetListLoaded;
        std::map<juce::String, bool>& expandedPresetGroups;
        juce::uint32& presetMenuReopenAfterMs;
        std::atomic<bool>& presetLoadInProgress;
    };

    static Widgets widgets (Editor& e)
    {
        return { e.mainFace, e.topBar, e.advanced, e.info, e.tuning, e.overlays.clickFlashOverlay, e.bypassDimmer,
                 e.monoBackground, e.backgroundImage };
    }

    static Parts parts (Editor& e)
    {
        return { e.ab, e.advanced, e.clock, e.commands, e.info, e.mainFace, e.overlays, e.presets, e.refresh, e.topBar, e.tuning };
    }

    // The refresh object's flags, as its listener raises them and its poll consumes them.
    static EditorRefresh::State& refreshState (Editor& e) { return e.refresh.state; }
    static kovRIX::rt::MessageThreadPoller& poller (Editor& e) { return e.refresh.messagePoller; }

    static PresetState presetState (Editor& e)
    {
        auto& p = e.presets;
        return { p.presetManager, p.slotPresetKeys, p.presetList, p.presetListLoaded, p.expandedPresetGroups, p.presetMenuReopenAfterMs,
                 p.presetLoadInProgress };
    }

    // The window's dialog hosts, oldest first.
    static const std::vector<std::unique_ptr<juce::Component>>& dialogStack (Editor& e) { return e.overlays.modalOverlays; }

    // The keeper of the window's focus after a press in it.
    static const KovUI::WindowFocusKeeper& windowFocusKeeper (Editor& e) { return e.windowFocusKeeper; }

    // Set first by the destructor; tests set it to check that every callback then does nothing.
    static std::atomic<bool>& destroying (Editor& e) { return e.destroying; }
};
