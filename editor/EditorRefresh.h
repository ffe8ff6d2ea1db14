#pragma once

#include "processor/MessageThreadPoller.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class TrovanelloAudioProcessorEditor;

// Keeps the window in step with what it did not change itself. Parameter listeners (any
// thread) only raise atomic flags and the poller's request; the 16 ms poll consumes them on the
// message thread, and a 100 ms timer polls what no listener reports (bus layout, the A/B state
// counter, delta, the oversampling hold-off).
class EditorRefresh : public juce::AudioProcessorValueTreeState::Listener,
                      private juce::Timer,
                      public juce::ComponentListener
{
public:
    explicit EditorRefresh (TrovanelloAudioProcessorEditor& editor);
    ~EditorRefresh() override;

    void addParameterListeners();
    void removeParameterListeners();
    void start();
    void stopPolling();   // poller stopped and its request dropped
    void stopTimer100();

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate();
    void timerCallback() override;

    void updateOversamplingHoldOff();
    void updateDeltaButton();
    void updateShortcutsButton();
    bool isStereoLayout() const;
    void updateChannelLayoutControls();
    void updateMidSideControls();
    void updateMonoBackground();

    // Instant forms for construction.
    void syncBypassDimmer();
    void resetMonoBackground();
    void checkBusLayout();

    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void releaseMenuHoverLocks();
    void fadeNavigationHighlights();

    // The preset display is rebuilt on the next poll.
    void markPresetDisplayDirty() noexcept;

    // The overlay stack calls this when the last dialog closes: a bypassed window shows its
    // dimmer again at once.
    void restoreDimmerAfterDialogs();

    kovRIX::rt::MessageThreadPoller messagePoller;
    std::vector<juce::String> parameterIds;

    std::atomic<bool> bypassChanged { false }, safeModeChanged { false }, dualMonoChanged { false },
                      midSideChanged { false }, presetDisplayDirty { false }, stateModified { false },
                      oversamplingChanged { false };
    std::atomic<bool> bypassOn { false };
    std::atomic<juce::int32> updateSuppressionCount { 0 };

    juce::uint32 lastStateChangeCounter = 0;
    juce::uint32 oversamplingHoldUntilMs = 0;   // 0 = no hold-off
    int lastTotalInputChannels = -1, lastTotalOutputChannels = -1;

    // Where the mouse is on screen; tests place it without moving a real pointer.
    std::function<juce::Point<int>()> mousePosition;

    // The millisecond counter the hold-off reads; tests replace it to cross the 32-bit wrap.
    std::function<juce::uint32()> millisecondClock;
    juce::uint32 now() const;

private:
    void raise (std::atomic<bool>& flag) noexcept;
    void showSafeLimiterMode();
    void showMidSidePlacement();

    TrovanelloAudioProcessorEditor& editor;
};
