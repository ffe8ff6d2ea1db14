#pragma once

#include "ui/BarButton.h"

class TrovanelloAudioProcessorEditor;

// What each click and command does, one function per branch.
class CommandActions
{
public:
    explicit CommandActions (TrovanelloAudioProcessorEditor& editor);

    // Clicks (the button's toggle state is already flipped where it toggles).
    void advancedPanelClicked();
    void oversamplingClicked();
    void safeLimiterClicked();
    void twoStateClicked (BarButton& button, const juce::String& parameterID);
    void deltaClicked();
    void openManual();
    void openWebsite();
    void shortcutsClicked();
    void infoOpenerClicked();

    // Commands.
    void toggleDelta();
    void toggleExpander();
    void toggleBypass();

    static constexpr int panelFadeMs = 250;

private:
    void fadeOutPanel (juce::Component& panel);

    TrovanelloAudioProcessorEditor& editor;
};
