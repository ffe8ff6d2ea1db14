#include "editor/panels/AdvancedControls.h"

#include "editor/ChoiceStepping.h"
#include "editor/MillisecondDeadline.h"
#include "editor/ProcessorDoors.h"
#include "editor/ValueTexts.h"
#include "editor/panels/PanelButton.h"
#include "ui/EmbeddedFonts.h"

namespace
{
    const juce::Colour accentRed { 0xFF8E232F };
}

// All five buttons are built with the same 15-point font; the strings are their component names.
AdvancedControlsWidgets::AdvancedControlsWidgets()
    : dualMonoButton ("dualMono", makeMontserratMediumFontNoFallback (15.0f)),
      safeModeButton ("safeMode", makeMontserratMediumFontNoFallback (15.0f)),
      deltaButton ("delta", makeMontserratMediumFontNoFallback (15.0f)),
      oversamplingButton ("oversampling", makeMontserratMediumFontNoFallback (15.0f)),
      midSideButton ("midSide", makeMontserratMediumFontNoFallback (15.0f))
{
}

AdvancedControls::AdvancedControls (WindowOperations& w, ParameterDoor& p, PluginFlags& f, OverlayHost& o,
                                    ExpanderButton& e, const WindowClock& c)
    : window (w), parameters (p), flags (f), overlays (o), expander (e), clock (c)
{
}

// These IDs must match the ones that showSafeLimiterMode, showMidSideFromParameter and
// twoStateClicked read.
void AdvancedControls::tagSteppedButtons()
{
    // These two have no attachment, yet the host's automation shortcut must find them.
    parameters.tagControl (safeModeButton, "SafeLimiterMode");
    parameters.tagControl (midSideButton, "MSPostClip");
}

void AdvancedControls::addPanelWithRememberedState()
{
    // addChildComponent leaves the panel hidden, and it becomes visible only once the remembered
    // flag has been read, so a closed panel never appears even briefly.
    window.component().addChildComponent (advancedPanel);
    advancedPanel.setVisible (false);

    const bool open = flags.isAdvancedPanelOpen();
    // The expander is set at once, without its animation, so "+" matches the panel state restored
    // from the flag.
    expander.showExpanderAtOnce (open);

    advancedPanel.setVisible (open);
    // Alpha is set along with visibility, so the restored panel is fully opaque when open and
    // fully transparent when closed, the same states the fades end in.
    advancedPanel.setAlpha (open ? 1.0f : 0.0f);
    if (open)
        advancedPanel.toFront (false);
}

void AdvancedControls::setUpOversamplingButton (ClickRouter& router)
{
    // The router is kept so toggleDelta can replay a click on DELTA later; until this runs, clicks
    // stays null and toggleDelta only flips the toggle state.
    clicks = &router;
    // Dark text and the role "oversampling"; "ZERO" is a first text that showOversamplingChoice
    // replaces at the end of setUpModeButtons.
    addPanelButton (advancedPanel, router, oversamplingButton, "ZERO", false, "oversampling", [this] { oversamplingClicked(); });
}

void AdvancedControls::setUpModeButtons (ClickRouter& router)
{
    // SAFE's text comes from its parameter.
    addPanelButton (advancedPanel, router, safeModeButton, {}, false, "clip", [this] { safeLimiterClicked(); });
    // Called right after the button is added, so SAFE never shows an empty text.
    showSafeLimiterMode();

    // Both two-state buttons share twoStateClicked, each with its own parameter ID.
    addPanelButton (advancedPanel, router, dualMonoButton, "STEREO", true, {}, [this] { twoStateClicked (dualMonoButton, "DualMono"); });
    addPanelButton (advancedPanel, router, midSideButton, "M/S: PRE", true, {}, [this] { twoStateClicked (midSideButton, "MSPostClip"); });

    // Delta is a processor flag, not a parameter, so its text and toggle state come from
    // flags.isDeltaListen. Because clicking toggles the state, deltaClicked finds it already
    // flipped.
    const bool delta = flags.isDeltaListen();
    addPanelButton (advancedPanel, router, deltaButton, ValueTexts::deltaText (delta), true, {}, [this] { deltaClicked(); });
    deltaButton.setClickingTogglesState (true);
    deltaButton.setToggleState (delta, juce::dontSendNotification);

    // Runs last so the placeholder text is replaced by the current choice; nothing changes if no
    // "Oversampling" choice parameter is found.
    showOversamplingChoice();
}

// When no MSPostClip value can be read, the text stays as it was. This method does not repaint;
// callers add that.
void AdvancedControls::showMidSideFromParameter()
{
    // A mono layout has no side to place: it reads "M/S: PRE" whatever the parameter holds.
    if (const auto postClip = parameters.plainValue ("MSPostClip"))
        midSideButton.setText (ValueTexts::midSideText (flags.isStereoLayout(), isMidSidePostClip (*postClip)));
}

void AdvancedControls::setUpVersionLabel()
{
    advancedPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText (ValueTexts::versionText(), juce::dontSendNotification);
    versionLabel.setFont (makeMontserratBoldFontNoFallback (16.0f));
    versionLabel.setColour (juce::Label::textColourId, accentRed);
    versionLabel.setJustificationType (juce::Justification::centred);
    // The label ignores clicks, so they fall through to the panel beneath it.
    versionLabel.setInterceptsMouseClicks (false, false);
}

void AdvancedControls::layOut (const trovanello::layout::EditorLayout& layout)
{
    using trovanello::layout::advancedPanelChildren;

    // The panel's bounds come from the window layout. The children use the fixed
    // advancedPanelChildren rectangles, which are relative to the panel because they were added to
    // it.
    advancedPanel.setBounds (layout.advancedPanel.toRectangle());
    oversamplingButton.setBounds (advancedPanelChildren.oversamplingButton.toRectangle());
    dualMonoButton.setBounds (advancedPanelChildren.dualMonoButton.toRectangle());
    midSideButton.setBounds (advancedPanelChildren.midSideButton.toRectangle());
    safeModeButton.setBounds (advancedPanelChildren.safeModeButton.toRectangle());
    deltaButton.setBounds (advancedPanelChildren.deltaButton.toRectangle());
    versionLabel.setBounds (advancedPanelChildren.versionLabel.toRectangle());
}

//==============================================================================
void AdvancedControls::showSafeLimiterMode()
{
    // A missing parameter reads as 0 before the conversion to a mode index. The index is also
    // stored as the button property "modeIndex", beside the text.
    const int mode = safeLimiterModeIndexFromRaw (parameters.plainValue ("SafeLimiterMode").value_or (0.0f));
    safeModeButton.getProperties().set ("modeIndex", mode);
    safeModeButton.setText (ValueTexts::safeLimiterText (mode));
    safeModeButton.repaint();
}

void AdvancedControls::showOversamplingChoice()
{
    // Skipped entirely when no choice parameter is found, so the button keeps its old text and
    // index.
    if (const auto* choice = parameters.findChoice ("Oversampling"))
    {
        const int index = choice->getIndex();
        oversamplingButton.getProperties().set ("modeIndex", index);
        oversamplingButton.setText (ValueTexts::choiceText (choice->choices[index]));
        oversamplingButton.repaint();
    }
}

void AdvancedControls::showMidSidePlacement()
{
    // Adds the repaint that showMidSideFromParameter leaves out.
    showMidSideFromParameter();
    midSideButton.repaint();
}

void AdvancedControls::showDeltaListen()
{
    const bool on = flags.isDeltaListen();
    deltaButton.setToggleState (on, juce::dontSendNotification);
    deltaButton.setText (ValueTexts::deltaText (on));
}

void AdvancedControls::showDualMonoForLayout (bool stereo)
{
    // On stereo the button is re-enabled and its text follows DualMono, read as on above 0.5 (1.0
    // is on, 0.0 is off). On mono it is disabled, shows the mono text whatever the parameter
    // holds, and its level animates to 0.
    if (stereo)
    {
        dualMonoButton.setEnabled (true);
        if (const auto dualMono = parameters.plainValue ("DualMono"))
            dualMonoButton.setText (ValueTexts::dualMonoText (true, *dualMono > 0.5f));
    }
    else
    {
        dualMonoButton.setEnabled (false);
        dualMonoButton.setText (ValueTexts::dualMonoText (false, false));
        dualMonoButton.animateLevelTo (0.0f);
    }

    dualMonoButton.repaint();
}

void AdvancedControls::showMidSideForLayout (bool stereo)
{
    midSideButton.setEnabled (stereo);
    // Unlike DUAL MONO, M/S is dimmed to 35% alpha on a mono layout rather than animated.
    midSideButton.setAlpha (stereo ? 1.0f : 0.35f);
    showMidSidePlacement();
}

void AdvancedControls::showModesAfterPresetLoad()
{
    showMidSideFromParameter();   // repaints only on a change of text
    showSafeLimiterMode();
}

void AdvancedControls::updateOversamplingHoldOff()
{
    // A signed difference: the hold-off survives the wrap of the 32-bit counter.
    const bool holding = checkDeadlinePending (clock.now(), oversamplingHoldUntilMs);

    // Acts only when the enabled state disagrees with the hold-off, so repeated calls with nothing
    // changed cause no repaint.
    if (oversamplingButton.isEnabled() == holding)
    {
        oversamplingButton.setEnabled (! holding);
        oversamplingButton.repaint();
    }
}

//==============================================================================
void AdvancedControls::oversamplingClicked()
{
    // now is read once and used both for the check and for the new deadline.
    const auto now = clock.now();

    // One step per hold-off: a second click would switch the latency again under a running mix.
    if (checkDeadlinePending (now, oversamplingHoldUntilMs))
        return;

    // The deadline is set and the button disabled before stepping, so at most one step happens per
    // hold-off; updateOversamplingHoldOff re-enables the button later.
    oversamplingHoldUntilMs = deadlineAfter (now, ChoiceStepping::oversamplingHoldOffMs);
    oversamplingButton.setEnabled (false);
    oversamplingButton.repaint();

    parameters.stepChoice ("Oversampling");
    showOversamplingChoice();
}

void AdvancedControls::safeLimiterClicked()
{
    // Each click advances SafeLimiterMode by one choice, and the text is then read back from the
    // parameter.
    parameters.stepChoice ("SafeLimiterMode");
    showSafeLimiterMode();
}

void AdvancedControls::twoStateClicked (BarButton& button, const juce::String& parameterID)
{
    // Disabled on a mono layout, where neither choice means anything.
    if (! button.isEnabled())
        return;

    // A missing parameter reads as 0 when the next value is computed.
    const int next = nextTwoStateValue (parameters.plainValue (parameterID).value_or (0.0f));

    // Written as one gesture, with the plain value converted to the parameter's 0-to-1 range.
    if (auto* parameter = parameters.find (parameterID))
        ParameterDoor::setInOneGesture (*parameter, parameter->convertTo0to1 ((float) next));

    const bool turnedOn = next == 1;
    // The text functions get stereo as true, because the enabled check above lets only a stereo
    // layout reach this point.
    if (&button == &dualMonoButton)
        button.setText (ValueTexts::dualMonoText (true, turnedOn));
    else
        button.setText (ValueTexts::midSideText (true, turnedOn));
    button.repaint();
}

void AdvancedControls::deltaClicked()
{
    // The click has already flipped the toggle, so its state is the value to store;
    // showDeltaListen then reads the flag back.
    flags.setDeltaListen (deltaButton.getToggleState());
    showDeltaListen();
}

void AdvancedControls::toggleDelta()
{
    // Sets the toggle to the opposite of the flag, then replays a click so deltaClicked stores it
    // as a mouse click would. Without a router, only the toggle changes.
    deltaButton.setToggleState (! flags.isDeltaListen(), juce::dontSendNotification);
    if (clicks != nullptr)
        clicks->actAsClicked (deltaButton);
}

//==============================================================================
void AdvancedControls::fadeInPanel()
{
    // Brought to the front before it becomes visible, so the fade-in happens above its siblings.
    advancedPanel.toFront (false);
    advancedPanel.setVisible (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&advancedPanel, panelFadeMs);
}

void AdvancedControls::fadeOutPanel()
{
    // Animates only while the panel is showing, fading a proxy to alpha 0 over panelFadeMs; the
    // panel itself is hidden at once in either case.
    if (advancedPanel.isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (&advancedPanel, advancedPanel.getBounds(), 0.0f,
                                                                      panelFadeMs, true, 1.0, 1.0);
    advancedPanel.setVisible (false);
}

void AdvancedControls::showAdvancedPanel (bool open)
{
    // The flag is written first, so the layout update reads the new state.
    flags.setAdvancedPanelOpen (open);

    if (open)
    {
        fadeInPanel();
        window.updateLayoutAndVisibility();
        return;
    }

    fadeOutPanel();
    // On close, the layout update waits 220 ms, just inside the 250 ms fade, and is wrapped by
    // window.whileOpen.
    juce::Timer::callAfterDelay (220, window.whileOpen ([this] { window.updateLayoutAndVisibility(); }));
}

void AdvancedControls::toggleAdvancedPanel()
{
    // The new state comes from the expander, not the flag. Unlike showAdvancedPanel, this path
    // also switches the expander and does not update the layout.
    const bool open = ! expander.isExpanderOpen();

    flags.setAdvancedPanelOpen (open);
    expander.switchExpander (open);

    if (open)
    {
        fadeInPanel();

        // I works behind a dialog too; the panel opens under it.
        overlays.raiseCurrentOverlay();
    }
    else
    {
        fadeOutPanel();
    }
}
