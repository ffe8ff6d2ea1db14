/*
 * Checks every preset dialog's texts by building the real confirmation content from each
 * PresetDialogText and reading back its title, message and visible button labels. The first test
 * covers the fixed dialogs of the load, name, overwrite and delete flows. The second maps each
 * save result code to its failure dialog, including codes outside the named ones. Buttons compare
 * in order, confirm before cancel, so a dialog with a hidden cancel button lists only its confirm
 * text.
 */
#include <gtest/gtest.h>

#include "editor/presets/PresetDialogTexts.h"
#include "state/UserPresetSave.h"
#include "ui/DialogContents.h"

namespace
{
    // The dialog as the confirmation really shows it: its title, its message and the texts of
    // its visible buttons.
    struct ShownDialog
    {
        // Read back from the labels of the built content, not copied from the PresetDialogText.
        juce::String title, message;
        juce::StringArray buttons;
    };

    // Builds the same ConfirmContent the dialog uses, so the expected texts include whatever the
    // content does to its inputs, such as upper-casing the buttons.
    ShownDialog show (const PresetDialogText& d)
    {
        KovDialog::ConfirmContent content (d.title, d.message, d.confirmText, d.cancelText);
        ShownDialog shown { content.titleLabel.getText(), content.messageLabel.getText(), {} };

        // Only visible buttons are listed; the single-button cases come out as { "OK" } because
        // their cancel button is hidden.
        for (auto* button : { &content.confirmButton, &content.cancelButton })
            if (button->isVisible())
                shown.buttons.add (button->getButtonText());

        return shown;
    }
}

// Every dialog the preset flows can show, as the user reads it.
TEST (PresetDialogs, EveryDialogOfTheFlows)
{
    // flow labels each case, so a failing expectation names the dialog it belongs to.
    struct Case { const char* flow; PresetDialogText dialog; const char* title; const char* message; juce::StringArray buttons; };
    const Case cases[] {
        { "load failed", presetNotLoadedDialog(),
          "Preset not loaded", "We couldn't load this preset. Please try again.", { "OK" } },
        { "empty or cleaned-away name", invalidPresetNameDialog(),
          "Invalid Name", "This preset name can't be used. Please choose another name.", { "OK" } },
        { "overwrite", overwritePresetDialog ("Drum Bus"),
          "Overwrite Preset", "\"Drum Bus\" already exists. Overwrite it?", { "OVERWRITE", "CANCEL" } },
        { "delete", confirmDeletePresetDialog ("Drum Bus"),
          "Delete Preset", "Are you sure you want to permanently delete\n\"Drum Bus\"?", { "DELETE", "CANCEL" } },
        { "delete without a preset", noPresetSelectedDialog(),
          "Delete Preset", "No preset selected. Select a preset to delete.", { "OK" } },
        { "delete a factory preset", factoryPresetProtectedDialog(),
          "Delete Preset", "Factory presets cannot be deleted.", { "OK" } },
        { "delete failed", deletePresetFailedDialog(),
          "Delete Preset", "We couldn't delete this preset. Please try again.", { "OK" } },
    };

    // Each case is checked on all three parts, with its flow label streamed onto any failure.
    for (const auto& c : cases)
    {
        const auto shown = show (c.dialog);
        EXPECT_EQ (shown.title, c.title) << c.flow;
        EXPECT_EQ (shown.message, c.message) << c.flow;
        EXPECT_EQ (shown.buttons, c.buttons) << c.flow;
    }

    // The confirmation upper-cases what it is given; the texts handed over are these.
    EXPECT_EQ (confirmDeletePresetDialog ("x").confirmText, "Delete");
    EXPECT_EQ (confirmDeletePresetDialog ("x").cancelText, "Cancel");

    // The name dialog is not a confirmation, so its fields are read directly instead of through
    // show.
    const auto nameDialog = savePresetNameDialog ("Drum Bus");
    EXPECT_EQ (nameDialog.title, "Save Preset");
    EXPECT_EQ (nameDialog.prompt, "Enter a name for the new preset");
    EXPECT_EQ (nameDialog.initialText, "Drum Bus");
}

TEST (PresetDialogs, SaveResultCodes)
{
    // A successful save produces no dialog at all.
    EXPECT_FALSE (presetSaveFailureDialog (presetSaved).has_value());

    struct Case { int code; const char* title; const char* message; };
    // Every failure code except presetStateNotSerialised gets "Preset not saved". Codes 8 and -1
    // stand outside the named ones and still fall to that generic dialog.
    const Case cases[] {
        { presetNameOrPathRefused,       "Invalid Name",     "This preset name can't be used. Please choose another name." },
        { presetParentFolderNotCreated,  "Preset not saved", "We couldn't save your preset. Please try again." },
        { presetWriteAccessDenied,       "Preset not saved", "We couldn't save your preset. Please try again." },
        { presetTemporaryFileNotOpened,  "Preset not saved", "We couldn't save your preset. Please try again." },
        { presetTemporaryWriteFailed,    "Preset not saved", "We couldn't save your preset. Please try again." },
        { presetTargetNotReplaced,       "Preset not saved", "We couldn't save your preset. Please try again." },
        { presetStateNotSerialised,      "Save Failed",      "We couldn't save your preset. Please try again." },
        { 8,                             "Preset not saved", "We couldn't save your preset. Please try again." },
        { -1,                            "Preset not saved", "We couldn't save your preset. Please try again." },
    };

    for (const auto& c : cases)
    {
        const auto dialog = presetSaveFailureDialog (c.code);
        // ASSERT stops the test here, before an empty optional is dereferenced below.
        ASSERT_TRUE (dialog.has_value()) << c.code;

        const auto shown = show (*dialog);
        EXPECT_EQ (shown.title, c.title) << c.code;
        EXPECT_EQ (shown.message, c.message) << c.code;
        // Every save failure offers a single OK button.
        EXPECT_EQ (shown.buttons, juce::StringArray ({ "OK" })) << c.code;
    }
}
