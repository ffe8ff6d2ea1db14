#pragma once

#include "ui/InfoKeyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TrovanelloAudioProcessorEditor;

// Where clicks, shortcut commands and the G key arrive: each is routed to one named action.
class CommandDispatch : public juce::Button::Listener
{
public:
    explicit CommandDispatch (TrovanelloAudioProcessorEditor& editor);
    ~CommandDispatch() override;

    void listenTo (juce::Button& button);
    void stopListening();

    void buttonClicked (juce::Button*) override;
    void handleCommandMessage (int commandId);
    bool keyPressed (const juce::KeyPress& key);

    void addKeyListener();
    void removeKeyListener();

    // The window's gating state as the shortcut rules read it.
    KovDialog::ShortcutState shortcutState() const;

    std::unique_ptr<KovDialog::InfoKeyListener> keyListener;

private:
    TrovanelloAudioProcessorEditor& editor;
    std::vector<juce::Component::SafePointer<juce::Button>> listenedButtons;
};
