#pragma once

#include "editor/WindowDoors.h"
#include "state/UserPresetSave.h"
#include "ui/EmbeddedDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ComparisonState;
class PresetManager;
struct PresetDialogText;

namespace KovDialog
{
    class PresetNameContent;
}

// Saving the live parameters as a user preset and deleting the active user preset, each through
// the window's own dialogs. Every step that runs later (a posted message, a dialog's answer) holds
// a safe pointer to the window and does nothing once it is gone or closing.
class PresetFlows
{
public:
    // What the flows use of the preset controls.
    class Presets
    {
    public:
        virtual ~Presets() = default;

        virtual PresetManager* manager() const noexcept = 0;
        virtual juce::String activeSlotKey() const = 0;
        // Lists the preset folder if it was never listed.
        virtual void ensurePresetList() = 0;
        virtual void refreshPresetList() = 0;
        virtual void loadPreset (const juce::String& key) = 0;
    };

    PresetFlows (WindowOperations& window, OverlayHost& overlays, ComparisonState& comparison, Presets& presets);

    // Saving
    void requestSavePreset();
    void showSavePresetDialog();
    void showPresetNameDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                               std::function<void (int, const juce::String&)> onResult);
    static void configurePresetNameDialog (KovDialog::PresetNameContent* content, juce::Component* host,
                                           kovRIX::ui::DialogCloseFunction close);
    static void refocusPresetNameField (juce::TextEditor& field);
    void handlePresetNameResult (int result, const juce::String& text);
    void saveUserPresetAndReload (const juce::String& name);
    void saveUserPresetAndReload (const UserPresetTarget& target);

    // Deleting
    void requestDeletePreset();
    void reportNoPresetSelected();
    void reportFactoryPresetProtected();
    // The confirmation names one preset; its answer deletes only while that preset is still the
    // active one.
    void confirmDeletePreset (const juce::String& name, const juce::String& key);
    void deleteCurrentPreset (int result, const juce::String& namedKey);

    // Removes a preset file. Tests swap it for one that fails: as root nothing on disk makes
    // removing a regular file fail.
    std::function<bool (const juce::File&)> removePresetFile;

private:
    UserPresetTarget findSaveTarget (const juce::String& typedName) const;
    // Closes the state menu and loads the list if needed; false once the window is closing.
    bool beginRequest();
    void showMessage (const PresetDialogText& text);
    // Runs a step on a later message-loop turn, while the window is still open.
    void post (std::function<void()> step);

    WindowOperations& window;
    OverlayHost& overlays;
    ComparisonState& comparison;
    Presets& presets;
};
