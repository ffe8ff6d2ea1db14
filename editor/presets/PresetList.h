#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

// The preset list behind the browser and the "<" / ">" buttons: which keys it holds, in which
// order, how the menu groups and rows are built from it, and the texts it shows. Plain values
// only, so every rule here runs without a window.

// One preset of the editor's cached list (name == key there) or of a menu group (name = the part
// after the last '/').
struct PresetListEntry
{
    juce::String key;    // "Factory/Default"
    juce::String name;   // "Default"

    bool operator== (const PresetListEntry& other) const { return key == other.key && name == other.name; }
    bool operator!= (const PresetListEntry& other) const { return ! operator== (other); }
};

// The browser's folder groups, built anew for each opening. "User" is never a group of its own.
struct PresetMenuGroups
{
    std::map<juce::String, std::vector<PresetListEntry>> groups;
    std::vector<PresetListEntry> userEntries;
};

// Kinds of menu rows; the row keeps its kind as a plain int.
struct PresetMenuEntryKind
{
    enum : int
    {
        groupHeader = 0,
        preset = 1,
        separator = 2,
        savePreset = 3,
        deleteCurrentPreset = 4
    };
};

// One row of the menu.
struct PresetMenuEntry
{
    int kind = PresetMenuEntryKind::groupHeader;
    juce::String id;     // folder name for a header, preset key for a preset row
    juce::String label;  // painted text
    bool isCurrent = false;
};

// Group id -> expanded. A group missing from the map counts as expanded.
using PresetGroupExpansion = std::map<juce::String, bool>;

inline const juce::String factoryDefaultPresetKey { "Factory/Default" };

//==============================================================================
// Keys

// folder = text before the first '/', name = text after the last '/'. False (outputs untouched)
// without a '/', or when the first '/' is the first or the last character; otherwise both are
// filled and the result says whether both are non-empty.
bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name);

// A key with a folder other than "User" (any letter case); '\' counts as '/'. A bare key is a
// user preset.
bool isFactoryPresetKey (const juce::String& key);

// The delete row and the delete request refuse empty and factory keys.
bool canDeleteCurrentPreset (const juce::String& activeKey);

// The name a dialog or the display shows for a key: the split name, else the whole key.
juce::String presetNameOfKey (const juce::String& key);

//==============================================================================
// Order

// The cached list: repeated keys dropped (first kept), natural order ignoring case, ties broken
// by the exact text so "User/a" and "User/A" keep one order.
std::vector<PresetListEntry> makePresetList (const juce::StringArray& keys);

// Folder groups and user entries of the cached list, each sorted for the menu. "Factory/Default"
// leads the "Factory" group only. An empty list yields one user entry for the default preset.
PresetMenuGroups buildPresetMenuGroups (const std::vector<PresetListEntry>& presetList);

// Folder names as the menu shows them: natural order of the lower-cased names, then the first
// exact "Factory" moved to the front ("factory" stays an ordinary group).
juce::StringArray orderedPresetFolderNames (const PresetMenuGroups& groups);

// Every row of the menu: each folder with its presets, the "USER" header (always) with the user
// presets, a separator, "Save Preset" and "Delete Current Preset".
std::vector<PresetMenuEntry> buildPresetMenuRows (const PresetMenuGroups& groups, const juce::String& activeKey);

// The key a row's group is stored under in the expansion map.
juce::String presetMenuGroupIdentity (const PresetMenuEntry& header);

// The rows shown: headers and action rows always, preset rows only under an expanded header.
std::vector<PresetMenuEntry> visiblePresetMenuRows (const std::vector<PresetMenuEntry>& allRows,
                                                   const PresetGroupExpansion& expanded);

// New groups start expanded; groups already in the map keep their state.
void addNewPresetGroupsExpanded (const std::vector<PresetMenuEntry>& allRows, PresetGroupExpansion& expanded);

// Index of the first visible preset row marked current, or -1.
int findCurrentPresetRow (const std::vector<PresetMenuEntry>& rows);

// Index of the first header of that group, 0 when there is none.
int findPresetGroupHeaderRow (const std::vector<PresetMenuEntry>& rows, const juce::String& groupIdentity);

//==============================================================================
// Navigation and texts

// The key "<" (direction -1) or ">" (+1) loads, in the cached list's order with wrap-around.
// An empty or unknown active key steps from the first entry. Nothing for an empty list.
// Keys in passOver (entries that just failed to load) are stepped over, so one broken file does
// not stop the buttons; when nothing else is left, the plain step is taken.
std::optional<juce::String> stepPresetKey (const std::vector<PresetListEntry>& presetList,
                                           const juce::String& activeKey, int direction,
                                           const juce::StringArray& passOver = {});

// The preset display: the key's name ("Default" for an empty key), " *" when the slot is
// modified, one space on each side. A key whose file is gone must be cleared before.
juce::String presetDisplayText (const juce::String& activeKey, bool slotDirty);

// The name the save dialog offers: the active preset's own name, or "My Preset" for no key and
// for the default preset.
juce::String offeredPresetName (const juce::String& activeKey);

namespace PresetMenuTexts
{
    inline const juce::String savePresetRow { "Save Preset" };
    inline const juce::String deleteCurrentPresetRow { "Delete Current Preset" };
    inline const juce::String userGroup { "User" };
    inline const juce::String installProblemNotice {
        "Some factory presets couldn't be updated. If this continues, contact support."
    };
}
