#pragma once

#include <juce_core/juce_core.h>

class PresetManager;

// The editor shows a fixed text per code; the message is for logs and tests.
enum PresetSaveCode : int
{
    presetSaved = 0,
    presetNameOrPathRefused = 1,
    presetParentFolderNotCreated = 2,
    presetWriteAccessDenied = 3,
    presetTemporaryFileNotOpened = 4,
    presetTemporaryWriteFailed = 5,
    presetTargetNotReplaced = 6,
    presetStateNotSerialised = 7
};

struct PresetSaveResult
{
    int code = presetSaved;
    juce::String message;

    bool wasSaved() const noexcept { return code == presetSaved; }
};

// Cleans a typed preset name into one that is a safe file name everywhere; returns an empty
// name and fills the message when nothing usable is left. Cleaning a clean name gives it back.
juce::String sanitisePresetName (const juce::String& typedName, juce::String& message);

// The one file a save writes, worked out once, so that whatever asks about the file first (does
// it exist, may it be replaced) asks about the file the save then writes.
struct UserPresetTarget
{
    PresetSaveResult refusal { presetNameOrPathRefused, "Preset name is invalid." };   // code 0 once found
    juce::String name;          // the clean name
    juce::String key;           // "User/" + name
    juce::File file;

    bool isUsable() const noexcept { return refusal.wasSaved(); }
};

UserPresetTarget findUserPresetTarget (const PresetManager& presets, const juce::String& typedName);

// Writes the live parameters to the target's file; a refused target gives its refusal.
PresetSaveResult saveUserPreset (PresetManager& presets, const UserPresetTarget& target);

// Saves the live parameters as "User/<clean name>"; on success savedKey holds that key.
PresetSaveResult saveUserPreset (PresetManager& presets, const juce::String& typedName,
                                 juce::String& savedKey);

PresetSaveResult savePresetToRelativePath (PresetManager& presets, const juce::String& relativePath);
PresetSaveResult preparePresetTarget (const juce::File& target);
PresetSaveResult writePresetFile (PresetManager& presets, const juce::File& target);
