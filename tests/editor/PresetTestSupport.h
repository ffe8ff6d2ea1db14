#pragma once

// The window's preset flows in tests: a clean User folder, the dialog on top of the window read
// back as the user sees it, and its answer given by its own buttons.

#include "EditorTestSupport.h"

#include "editor/presets/PresetBrowser.h"
#include "state/PresetManager.h"
#include "tests/state/PresetFolderFiles.h"
#include "tests/state/StateTestSupport.h"
#include "ui/DialogContents.h"

#include <map>
#include <optional>

namespace presettest
{
using namespace editortest;

// Presets written by one test never reach the next one run in the same process.
inline void clearUserPresetFolders (const PresetManager& presets)
{
    const auto root = presets.getPresetsRoot();

    for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (child.getFileName() != presets.getFactoryFolder().getFileName())
        {
            if (child.isDirectory())
                child.deleteRecursively (false);
            else
                child.deleteFile();
        }

    presets.getUserFolder().createDirectory();
}

// A window on a fresh processor whose User folder is empty before and after.
class PresetEditorFixture : public EditorFixture
{
public:
    PresetEditorFixture() { clearUserPresetFolders (presets()); }
    ~PresetEditorFixture()
    {
        close();
        clearUserPresetFolders (presets());
    }

    PresetManager& presets() const { return *harness->presetManager; }
    juce::File userFile (const juce::String& name) const { return presets().getUserFolder().getChildFile (name + ".kov"); }

    // A preset holding the default values except those given, at a path below the presets root.
    juce::File writePresetAt (const juce::String& relativePath, std::map<juce::String, juce::String> changed = {})
    {
        return trovanello::test::writePreset (*harness, relativePath, trovanello::test::defaultPresetTextWith (changed));
    }

    juce::File writeUserPreset (const juce::String& name, std::map<juce::String, juce::String> changed = {})
    {
        return writePresetAt ("User/" + name + ".kov", std::move (changed));
    }

    // The key of the active slot, in the window and in the processor.
    void setActiveKey (const juce::String& key)
    {
        auto& comparison = harness->comparison();
        const auto slot = comparison.activeSlot();
        comparison.setSlotPresetPath (slot, key);
        parts (*editor).presets.reloadSlotKey (slot);
        parts (*editor).refresh.rememberStateCounter();
    }

    juce::String activeKey() const { return parts (*editor).presets.activeSlotKey(); }
};

// A dialog as shown: its title, its message and the texts of its visible buttons.
struct ShownDialog
{
    juce::String title, message;
    juce::StringArray buttons;
};

inline KovDialog::EmbeddedDialogHost* topDialogHost (TrovanelloAudioProcessorEditor& e)
{
    auto* host = dynamic_cast<KovDialog::EmbeddedDialogHost*> (parts (e).overlays.currentDialog());
    return host != nullptr && ! host->isClosing() ? host : nullptr;
}

inline std::optional<ShownDialog> topDialog (TrovanelloAudioProcessorEditor& e)
{
    auto* host = topDialogHost (e);
    if (host == nullptr)
        return std::nullopt;

    ShownDialog shown;
    const auto addButtons = [&shown] (BarButton& confirm, BarButton& cancel)
    {
        for (auto* b : { &confirm, &cancel })
            if (b->isVisible())
                shown.buttons.add (b->getButtonText());
    };

    if (auto* confirm = dynamic_cast<KovDialog::ConfirmContent*> (host->getDialogContent()))
    {
        shown.title = confirm->titleLabel.getText();
        shown.message = confirm->messageLabel.getText();
        addButtons (confirm->confirmButton, confirm->cancelButton);
    }
    else if (auto* name = dynamic_cast<KovDialog::PresetNameContent*> (host->getDialogContent()))
    {
        shown.title = name->titleLabel.getText();
        shown.message = name->promptLabel.getText();
        addButtons (name->confirmButton, name->cancelButton);
    }

    return shown;
}

inline KovDialog::PresetNameContent* nameDialog (TrovanelloAudioProcessorEditor& e)
{
    auto* host = topDialogHost (e);
    return host != nullptr ? dynamic_cast<KovDialog::PresetNameContent*> (host->getDialogContent()) : nullptr;
}

// Presses the top dialog's confirm (or cancel) button and lets its closing fade end.
inline void answerTopDialog (TrovanelloAudioProcessorEditor& e, bool confirm)
{
    auto* host = topDialogHost (e);
    ASSERT_NE (host, nullptr);

    BarButton* button = nullptr;
    if (auto* c = dynamic_cast<KovDialog::ConfirmContent*> (host->getDialogContent()))
        button = confirm ? &c->confirmButton : &c->cancelButton;
    else if (auto* n = dynamic_cast<KovDialog::PresetNameContent*> (host->getDialogContent()))
        button = confirm ? &n->confirmButton : &n->cancelButton;

    ASSERT_NE (button, nullptr);
    ASSERT_NE (button->onClick, nullptr);
    button->onClick();
}

// Runs posted steps and lets every closing dialog leave the window.
inline void settle (TrovanelloAudioProcessorEditor& e, int maxMs = trovanello::test::generousDeadlineMs)
{
    trovanello::test::pumpMessagesUntil ([&e]
    {
        for (auto& overlay : EditorTestSeam::dialogStack (e))
            if (auto* host = dynamic_cast<KovDialog::EmbeddedDialogHost*> (overlay.get()); host != nullptr && host->isClosing())
                return false;
        return true;
    }, maxMs);
    trovanello::test::pumpMessages (20);
}

// Closes every open dialog with its cancel answer (or its only button).
inline void dismissAllDialogs (TrovanelloAudioProcessorEditor& e)
{
    for (int guard = 0; guard < 8 && topDialogHost (e) != nullptr; ++guard)
    {
        auto shown = topDialog (e);
        answerTopDialog (e, shown.has_value() && shown->buttons.size() < 2);
        settle (e);
    }
}

inline juce::StringArray listedKeys (TrovanelloAudioProcessorEditor& e)
{
    juce::StringArray keys;
    for (const auto& entry : presetState (e).presetList)
        keys.add (entry.key);
    return keys;
}

inline PresetCalloutContent* openMenuContent (TrovanelloAudioProcessorEditor& e)
{
    auto* box = parts (e).overlays.presetMenuBox();
    if (box == nullptr)
        return nullptr;

    for (auto* child : box->getChildren())
        if (auto* content = dynamic_cast<PresetCalloutContent*> (child))
            return content;

    return nullptr;
}
}
