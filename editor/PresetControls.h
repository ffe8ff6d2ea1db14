#pragma once

#include "editor/PresetFlows.h"
#include "editor/PresetList.h"
#include "state/PresetFolderStamp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <vector>

class TrovanelloAudioProcessorEditor;
class PresetManager;

// The window's way into the active A/B slot's preset: the cached preset list, the name display,
// "<" and ">", the preset menu (opened and closed here, drawn by PresetCalloutContent) and the
// load every preset flow ends in. Saving and deleting are in `flows`.
class PresetControls
{
public:
    explicit PresetControls (TrovanelloAudioProcessorEditor& editor);

    // 0 while slot A is active, else 1.
    int activeSlotIndex() const;
    juce::String activeSlotKey() const;

    // Lists the preset folder again.
    void refreshPresetList();
    // Lists it again only when it was never listed or the folder changed since (with thousands
    // of presets a listing takes long enough to stall the window).
    void refreshPresetListIfFolderChanged();
    PresetMenuGroups buildPresetMenuEntries() const;

    // The command: opens the menu, or closes it (then a reopen waits 220 ms).
    void showPresetMenu();
    // The display's click: the same toggle, refused while the reopen guard stands.
    void togglePresetMenu();
    bool isPresetMenuReopenBlocked();
    void setPresetMenuReopenGuard();
    // A passed guard goes back to 0 on the window's regular tick, before the counter can wrap
    // around to it.
    void clearPassedReopenGuard();

    void loadPreset (const juce::String& key);
    // After a step whose load failed, the next step in either direction passes over that entry.
    void stepPreset (int direction);
    void markPresetDisplayDirty();
    void updatePresetDisplay();

    PresetManager* presetManager = nullptr;
    bool presetListLoaded = false;
    std::atomic<bool> presetLoadInProgress { false };
    std::array<juce::String, 2> slotPresetKeys;
    std::vector<PresetListEntry> presetList;
    PresetFolderStamp presetListStamp;   // the folder as it was when presetList was made
    std::map<juce::String, bool> expandedPresetGroups;
    juce::uint32 presetMenuReopenAfterMs = 0;   // 0 = no guard
    // Keys a step failed to load since the last load that worked.
    juce::StringArray keysFailedByStep;

    PresetFlows flows;

private:
    enum class LoadOutcome { notTried, loaded, failed };
    LoadOutcome tryLoadPreset (const juce::String& key);
    void showPresetNotLoaded();

    TrovanelloAudioProcessorEditor& editor;
};
