#pragma once

#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"

#include <atomic>
#include <memory>
#include <vector>

class TrovanelloAudioProcessorEditor;

// The window's in-window dialogs, newest on top with the keyboard focus; the closing of the two
// call-out menus; the white flash over a clicked bar button.
class OverlayStack
{
public:
    explicit OverlayStack (TrovanelloAudioProcessorEditor& editor);

    void showModalOverlay (std::unique_ptr<juce::Component> overlay);
    void removeModalOverlay (juce::Component* overlay);
    void closeStateMenu();
    void closePresetMenu();
    void flashClickedButton (BarButton& button, float level);

    // Puts the current dialog above everything else in the window without touching the focus,
    // then takes the focus only from a component of this window outside the dialog.
    void raiseCurrentOverlay();

    // Destructor: hands every overlay back without delivering any dialog result, then deletes it.
    void deleteAllOverlays();

    int numOverlays() const noexcept { return (int) modalOverlays.size(); }

    std::vector<std::unique_ptr<juce::Component>> modalOverlays;
    std::atomic<juce::int32> openOverlayCount { 0 };
    juce::Component::SafePointer<juce::Component> currentOverlay;
    juce::Component::SafePointer<juce::CallOutBox> presetMenuCallout, stateMenuCallout;
    EphemeralOverlay clickFlashOverlay;

    static constexpr int menuFadeMs = 250;

private:
    bool isOnMessageThreadElsePost (void (OverlayStack::*close)());
    bool isFocusInWindowOutside (const juce::Component& area) const;
    void releaseFromClosingWindow (juce::CallOutBox& box);

    TrovanelloAudioProcessorEditor& editor;
};
