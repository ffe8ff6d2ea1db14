#pragma once

#include "editor/presets/PresetFlows.h"
#include "editor/presets/PresetList.h"
#include "editor/WindowDoors.h"
#include "state/PresetFolderStamp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <vector>

class ComparisonState;
class PresetManager;
struct WindowClock;

// The window's way into the active A/B slot's preset: the window's copies of the slots' preset
// keys, the cached preset list, the text of the name display, "<" and ">", the preset menu (opened
// and closed here, drawn by PresetCalloutContent) and the load every preset flow ends in. Saving
// and deleting are in `flows`.
class PresetControls : public PresetStepping,
                       public PresetSlotKeys,
                       public PresetFlows::Presets
{
public:
    PresetControls (WindowOperations& window, ComparisonState& comparison, PresetManager* presetManager, OverlayHost& overlays,
                    StateRefresh& refresh, const WindowClock& clock);

    // The menu drops down from "<", the name and ">" of the top bar, which is built later.
    void anchorMenuTo (PresetMenuAnchor& anchor) noexcept { menuAnchor = &anchor; }

    // Construction: both slots' keys, then the list.
    void loadSlotKeysAndList();

    // 0 while slot A is active, else 1.
    int activeSlotIndex() const;
    juce::String activeSlotKey() const override;
    PresetManager* manager() const noexcept override { return presetManager; }

    // Copies both slots' keys again from the comparison state, or one of them.
    void reloadSlotKeys();
    void reloadSlotKey (int slot) override;

    // Lists the preset folder again.
    void refreshPresetList() override;
    void ensurePresetList() override;
    // Lists it again only when it was never listed or the folder changed since (with thousands
    // of presets a listing takes long enough to stall the window). True when the list differs.
    bool refreshPresetListIfFolderChanged();
    PresetMenuGroups buildPresetMenuEntries() const;

    // The command: opens the menu, or closes it (then a reopen waits 220 ms).
    void showPresetMenu();
    // The display's click: the same toggle, refused while the reopen guard stands.
    void togglePresetMenu() override;
    bool isPresetMenuReopenBlocked();
    void setPresetMenuReopenGuard();
    // A passed guard goes back to 0 on the window's regular tick, before the counter can wrap
    // around to it.
    void clearPassedReopenGuard();

    void loadPreset (const juce::String& key) override;
    bool isLoadInProgress() const noexcept { return presetLoadInProgress.load(); }
    // After a step whose load failed, the next step in either direction passes over that entry.
    void stepPreset (int direction) override;

    // The name display's text: the active slot's preset, marked when edited. A key whose file was
    // deleted outside the plug-in is forgotten first.
    juce::String displayText();

    PresetFlows& flows() noexcept { return presetFlows; }

private:
    enum class LoadOutcome { notTried, loaded, failed };
    LoadOutcome tryLoadPreset (const juce::String& key);
    void showPresetNotLoaded();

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

    WindowOperations& window;
    ComparisonState& comparison;
    OverlayHost& overlays;
    StateRefresh& refresh;
    const WindowClock& clock;
    PresetMenuAnchor* menuAnchor = nullptr;

    PresetFlows presetFlows;

    friend struct EditorTestSeam;
};
