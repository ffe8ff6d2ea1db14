#pragma once

#include "editor/WindowDoors.h"
#include "ui/InfoKeyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

// Where clicks, shortcut commands and the G key arrive. A click flashes its bar button and runs
// the action its part gave; a command runs the action the window gave for it, when the shortcut
// rules allow it now.
class CommandDispatch : public juce::Button::Listener,
                        public ClickRouter
{
public:
    CommandDispatch (WindowOperations& window, OverlayHost& overlays, KovDialog::ShortcutTarget& shortcuts);
    ~CommandDispatch() override;

    // ClickRouter
    void listenTo (juce::Button& button, std::function<void()> action, bool flashes = true) override;
    void actAsClicked (juce::Button& button) override;
    void stopListening();

    // What each shortcut command does, and the G key.
    void onCommand (EditorCommandId command, std::function<void()> action);
    void onTuningPanelKey (std::function<void()> action);

    void buttonClicked (juce::Button*) override;
    void handleCommandMessage (int commandId);
    bool keyPressed (const juce::KeyPress& key);

    void addKeyListener();
    void removeKeyListener();
    KovDialog::InfoKeyListener* keyListener() const noexcept { return shortcutKeys.get(); }

    // The window's gating state as the shortcut rules read it.
    KovDialog::ShortcutState shortcutState() const;

private:
    struct Route
    {
        juce::Component::SafePointer<juce::Button> button;
        std::function<void()> action;
        bool flashes = true;
    };

    const Route* findRoute (const juce::Button* button) const;

    WindowOperations& window;
    OverlayHost& overlays;
    KovDialog::ShortcutTarget& shortcuts;

    std::unique_ptr<KovDialog::InfoKeyListener> shortcutKeys;
    std::vector<Route> routes;
    std::map<EditorCommandId, std::function<void()>> commands;
    std::function<void()> tuningPanelKey;
};
