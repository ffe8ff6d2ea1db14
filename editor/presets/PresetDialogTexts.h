#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Every dialog of the preset flows, as the texts handed to the in-window confirmation
// (KovDialog::showConfirmDialog): one place to read what a user is told when a load, save,
// overwrite or delete does or does not happen.

struct PresetDialogText
{
    juce::String title;
    juce::String message;
    juce::String confirmText;
    juce::String cancelText; // empty: no cancel button
};

// The name dialog of "Save Preset".
struct PresetNameDialogText
{
    juce::String title;
    juce::String prompt;
    juce::String initialText;
};

PresetDialogText presetNotLoadedDialog();
PresetDialogText invalidPresetNameDialog();

// The dialog for a save result code; none for a saved preset. A code outside the known ones is
// reported as a plain "Preset not saved".
std::optional<PresetDialogText> presetSaveFailureDialog (int saveCode);

PresetDialogText overwritePresetDialog (const juce::String& name);
PresetNameDialogText savePresetNameDialog (const juce::String& offeredName);

PresetDialogText noPresetSelectedDialog();
PresetDialogText factoryPresetProtectedDialog();
PresetDialogText confirmDeletePresetDialog (const juce::String& name);
PresetDialogText deletePresetFailedDialog();
