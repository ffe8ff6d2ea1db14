#pragma once

#include "ui/BarButton.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

class TrovanelloAudioProcessorEditor;

// The "+" panel: oversampling, dual mono, mid/side placement, safe limiter, delta and the
// version line.
class AdvancedControls
{
public:
    explicit AdvancedControls (TrovanelloAudioProcessorEditor& editor);

    void addPanelWithRememberedState();
    void setUpOversamplingButton();
    void setUpModeButtons();           // safe limiter, dual mono, mid/side, delta, oversampling text
    void showMidSideFromParameter();
    void setUpVersionLabel();
    void showSafeLimiterMode();
    void showOversamplingChoice();
    void layOut (const trovanello::layout::EditorLayout& layout);

    AdvancedPanel advancedPanel;
    BarButton dualMonoButton, safeModeButton, deltaButton, oversamplingButton, midSideButton;
    juce::Label versionLabel;

private:
    void setUpModeButton (BarButton& button, const juce::String& text);
    void setUpRoleButton (BarButton& button, const juce::String& text, const juce::String& role);

    TrovanelloAudioProcessorEditor& editor;
};
