#pragma once

#include "editor/WindowDoors.h"
#include "ui/BarButton.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

class ParameterDoor;
class PluginFlags;
struct WindowClock;

// The advanced panel's widgets, in the window's construction order.
struct AdvancedControlsWidgets
{
    AdvancedControlsWidgets();

    AdvancedPanel advancedPanel;
    BarButton dualMonoButton, safeModeButton, deltaButton, oversamplingButton, midSideButton;
    juce::Label versionLabel;
};

// The "+" panel: oversampling, dual mono, mid/side placement, safe limiter, delta and the
// version line. It opens and closes the panel, handles its buttons' clicks and shows their
// parameters; only this part writes them.
class AdvancedControls : private AdvancedControlsWidgets,
                         public AdvancedPanelSwitch
{
public:
    AdvancedControls (WindowOperations& window, ParameterDoor& parameters, PluginFlags& flags, OverlayHost& overlays,
                      ExpanderButton& expander, const WindowClock& clock);

    // Construction, in the window's order.
    void tagSteppedButtons();          // the two stepped buttons without an attachment
    void addPanelWithRememberedState();
    void setUpOversamplingButton (ClickRouter& clicks);
    void setUpModeButtons (ClickRouter& clicks);   // safe limiter, dual mono, mid/side, delta, oversampling text
    void showMidSideFromParameter();
    void setUpVersionLabel();
    void layOut (const trovanello::layout::EditorLayout& layout);

    // The panel, for the window's stacking order and its animations.
    juce::Component& panel() noexcept { return advancedPanel; }

    // Refresh, each from its parameter or the processor's flag.
    void showSafeLimiterMode();
    void showOversamplingChoice();
    void showMidSidePlacement();
    void showDeltaListen();
    // DUAL MONO, and the M/S button, by the bus layout.
    void showDualMonoForLayout (bool stereo);
    void showMidSideForLayout (bool stereo);
    // After a preset load, whose parameter changes no listener reported.
    void showModesAfterPresetLoad();
    // Enables the oversampling button once its hold-off has passed.
    void updateOversamplingHoldOff();
    juce::uint32 oversamplingHoldOffDeadline() const noexcept { return oversamplingHoldUntilMs; }

    // Commands: D and I.
    void toggleDelta();
    void toggleAdvancedPanel();

    // The expander was clicked.
    void showAdvancedPanel (bool open) override;

private:
    static constexpr int panelFadeMs = 250;

    // Clicks (the button's toggle state is already flipped where it toggles).
    void oversamplingClicked();
    void safeLimiterClicked();
    void twoStateClicked (BarButton& button, const juce::String& parameterID);
    void deltaClicked();

    void fadeInPanel();
    void fadeOutPanel();

    juce::uint32 oversamplingHoldUntilMs = 0;   // 0 = no hold-off

    WindowOperations& window;
    ParameterDoor& parameters;
    PluginFlags& flags;
    OverlayHost& overlays;
    ExpanderButton& expander;
    const WindowClock& clock;
    ClickRouter* clicks = nullptr;   // given at set-up

    friend struct EditorTestSeam;
};
