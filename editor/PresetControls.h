#pragma once

#include "editor/PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <vector>

class TrovanelloAudioProcessorEditor;
class PresetManager;

// The preset browser and the preset flows: the cached list, the name display, stepping and
// the menu.
class PresetControls
{
public:
    explicit PresetControls (TrovanelloAudioProcessorEditor& editor);

    void refreshPresetList();
    void updatePresetDisplay();
    void togglePresetMenu();
    void showPresetMenu();
    void stepPreset (int direction);

    PresetManager* presetManager = nullptr;
    bool presetListLoaded = false;
    std::atomic<bool> presetLoadInProgress { false };
    std::array<juce::String, 2> slotPresetKeys;
    std::vector<PresetListEntry> presetList;
    std::map<juce::String, bool> expandedPresetGroups;
    juce::uint32 presetMenuReopenAfterMs = 0;

private:
    TrovanelloAudioProcessorEditor& editor;
};
