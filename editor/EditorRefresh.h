#pragma once

#include "editor/WindowDoors.h"
#include "processor/MessageThreadPoller.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class AdvancedControls;
class ComparisonState;
class InfoPanel;
class MainFace;
class OverlayStack;
class ParameterDoor;
class PluginFlags;
class PresetControls;
class TopBar;

// Keeps the window in step with what it did not change itself. Parameter listeners (any
// thread) only raise atomic flags and the poller's request; the 16 ms poll consumes them on the
// message thread, and a 100 ms timer polls what no listener reports (bus layout, the A/B state
// counter, delta, the oversampling hold-off). It changes no widget itself: it calls the refresh
// functions of the parts that own them.
class EditorRefresh : public juce::AudioProcessorValueTreeState::Listener,
                      private juce::Timer,
                      public MenuWatcher,
                      public StateRefresh
{
public:
    // The parts whose refresh functions it calls.
    struct Parts
    {
        OverlayStack& overlays;
        PresetControls& presets;
        MainFace& mainFace;
        TopBar& topBar;
        AdvancedControls& advanced;
        InfoPanel& info;
    };

    EditorRefresh (WindowOperations& window, Backdrop& backdrop, ParameterDoor& parameters, PluginFlags& flags,
                   const ComparisonState& comparison, Parts parts);
    ~EditorRefresh() override;

    // Construction, in the window's order.
    void trackParameters();
    void addParameterListeners();
    void rememberStateCounter();
    void start();

    // Teardown.
    void removeParameterListeners();
    void stopPolling();   // poller stopped and its request dropped
    void stopTimer100();

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate();
    void timerCallback() override;

    bool isStereoLayout() const;
    void updateChannelLayoutControls();
    void updateMidSideControls();
    void updatePresetDisplay();

    // Instant forms for construction.
    void syncBypassDimmer();
    void resetMonoBackground();
    void checkBusLayout();

    // MenuWatcher
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void presetMenuClosed (bool windowClosing) override;
    void dialogsClosed() override;
    void releaseMenuHoverLocks();

    // StateRefresh
    void markPresetDisplayDirty() noexcept override;
    void beginOwnChange() noexcept override;
    void endOwnChange() noexcept override;
    void showLoadedPreset() override;

    // What the listener raised and the poll has not consumed yet, and what the timer compares with.
    struct State
    {
        std::atomic<bool> bypassChanged { false }, safeModeChanged { false }, dualMonoChanged { false },
                          midSideChanged { false }, presetDisplayDirty { false }, stateModified { false },
                          oversamplingChanged { false };
        std::atomic<bool> bypassOn { false };
        std::atomic<juce::int32> updateSuppressionCount { 0 };

        juce::uint32 lastStateChangeCounter = 0, lastSlotChangeCounter = 0;
        int lastTotalInputChannels = -1, lastTotalOutputChannels = -1;
    };

private:
    void raise (std::atomic<bool>& flag) noexcept;

    kovRIX::rt::MessageThreadPoller messagePoller;
    std::vector<juce::String> parameterIds;
    State state;

    WindowOperations& window;
    Backdrop& backdrop;
    ParameterDoor& parameters;
    PluginFlags& flags;
    const ComparisonState& comparison;
    Parts parts;

    friend struct EditorTestSeam;
};
