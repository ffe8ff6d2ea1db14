/*
 * Builds the title, message and button texts for every dialog of the preset load, save, overwrite
 * and delete flows. An empty cancel text leaves the dialog with one button.
 */
#include "editor/presets/PresetDialogTexts.h"

#include "state/UserPresetSave.h"

namespace
{
    // Shared by both save failures, so those dialogs differ only in title.
    const juce::String savePresetFailedMessage { "We couldn't save your preset. Please try again." };

    // Wraps a preset name in double quotes for the overwrite and delete messages.
    juce::String quoted (const juce::String& name)
    {
        return "\"" + name + "\"";
    }
}

PresetDialogText presetNotLoadedDialog()
{
    return { "Preset not loaded", "We couldn't load this preset. Please try again.", "OK", {} };
}

PresetDialogText invalidPresetNameDialog()
{
    return { "Invalid Name", "This preset name can't be used. Please choose another name.", "OK", {} };
}

// A saved preset gets no dialog, a refused name or path reuses the invalid-name dialog, and any
// code not listed falls to "Preset not saved".
std::optional<PresetDialogText> presetSaveFailureDialog (int saveCode)
{
    switch (saveCode)
    {
        case presetSaved:               return std::nullopt;
        case presetNameOrPathRefused:   return invalidPresetNameDialog();
        case presetStateNotSerialised:  return PresetDialogText { "Save Failed", savePresetFailedMessage, "OK", {} };
        default:                        return PresetDialogText { "Preset not saved", savePresetFailedMessage, "OK", {} };
    }
}

PresetDialogText overwritePresetDialog (const juce::String& name)
{
    return { "Overwrite Preset", quoted (name) + " already exists. Overwrite it?", "OVERWRITE", "CANCEL" };
}

PresetNameDialogText savePresetNameDialog (const juce::String& offeredName)
{
    return { "Save Preset", "Enter a name for the new preset", offeredName };
}

PresetDialogText noPresetSelectedDialog()
{
    return { "Delete Preset", "No preset selected. Select a preset to delete.", "OK", {} };
}

PresetDialogText factoryPresetProtectedDialog()
{
    return { "Delete Preset", "Factory presets cannot be deleted.", "OK", {} };
}

PresetDialogText confirmDeletePresetDialog (const juce::String& name)
{
    // The line break puts the quoted name on a line of its own.
    return { "Delete Preset", "Are you sure you want to permanently delete\n" + quoted (name) + "?", "Delete", "Cancel" };
}

PresetDialogText deletePresetFailedDialog()
{
    return { "Delete Preset", "We couldn't delete this preset. Please try again.", "OK", {} };
}
