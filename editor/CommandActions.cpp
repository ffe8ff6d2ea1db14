/*
 * Carries out what the editor's clicks and shortcut commands do, reaching its parts through the
 * editor reference. Each parameter write goes through setInOneGesture, so a click is one gesture
 * the host can record. Button texts and "modeIndex" are set right after the write, rather than
 * waiting for a listener. Opening and closing the panel share panelFadeMs, and the open state is
 * stored in the processor. toggleDelta reuses the click path by setting the toggle state and
 * handing the button to the dispatcher.
 */
#include "editor/CommandActions.h"

#include "editor/ChoiceStepping.h"
#include "editor/MillisecondDeadline.h"
#include "editor/PluginEditor.h"
#include "editor/ValueTexts.h"
#include "editor/WebPages.h"
#include "processor/HostParameter.h"

namespace
{
    // Sets a parameter the way a user's edit does: one gesture the host can record.
    void setInOneGesture (juce::RangedAudioParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }

    // Moves a choice parameter to its next choice (wrapping); returns the new index.
    int stepChoice (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        const auto* choice = heldChoice (parameter);
        // With no choice parameter nothing is written, and the caller still stores index 0.
        if (choice == nullptr)
            return 0;

        const int n = choice->choices.size();
        const int next = nextChoiceIndex (choice->getIndex(), n);
        // For example, with 4 choices at index 3 the next index is 0, so normalised 0 is written.
        setInOneGesture (*parameter, choiceIndexToNormalised (next, n));
        return next;
    }
}

CommandActions::CommandActions (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

void CommandActions::fadeOutPanel (juce::Component& panel)
{
    if (panel.isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent (&panel, panel.getBounds(), 0.0f, panelFadeMs,
                                                                      true, 1.0, 1.0);
    panel.setVisible (false);
}

void CommandActions::advancedPanelClicked()
{
    auto& expander = editor.topBar.expanderButton;
    auto& panel = editor.advanced.advancedPanel;
    // The click has already flipped the expander, so its state is the new open state.
    const bool open = expander.getToggleState();

    expander.setTextAnimated (ValueTexts::expanderText (open));
    editor.processor.setUiAdvPanelOpen (open);

    if (open)
    {
        panel.toFront (false);
        panel.setVisible (true);
        juce::Desktop::getInstance().getAnimator().fadeIn (&panel, panelFadeMs);
        editor.updateLayoutAndVisibility();
        return;
    }

    fadeOutPanel (panel);

    // When closing, the layout is updated after the fade has run. The SafePointer and the
    // destroying flag skip the update if the editor is gone or closing.
    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    juce::Timer::callAfterDelay (220, [safeEditor]
    {
        if (safeEditor != nullptr && ! safeEditor->destroying.load())
            safeEditor->updateLayoutAndVisibility();
    });
}

void CommandActions::oversamplingClicked()
{
    auto& refresh = editor.refresh;
    const auto now = refresh.now();

    // One step per hold-off: a second click would switch the latency again under a running mix.
    if (checkDeadlinePending (now, refresh.oversamplingHoldUntilMs))
        return;

    // The deadline is set before the write, so a click arriving during the write is already held
    // off.
    refresh.oversamplingHoldUntilMs = deadlineAfter (now, ChoiceStepping::oversamplingHoldOffMs);
    auto& button = editor.advanced.oversamplingButton;
    // Disabled for the hold-off; this function does not enable it again.
    button.setEnabled (false);
    button.repaint();

    const int next = stepChoice (editor.processor.valueTreeState, "Oversampling");
    button.getProperties().set ("modeIndex", next);
    // With no choice parameter, stepChoice returned 0 and the text stays as it was.
    if (const auto* choice = heldChoice (editor.processor.valueTreeState.getParameter ("Oversampling")))
        button.setButtonText (ValueTexts::choiceText (choice->choices[next]));
    button.repaint();
}

void CommandActions::safeLimiterClicked()
{
    auto& button = editor.advanced.safeModeButton;
    const int next = stepChoice (editor.processor.valueTreeState, "SafeLimiterMode");
    button.getProperties().set ("modeIndex", next);
    button.setText (ValueTexts::safeLimiterText (next));
    button.repaint();
}

void CommandActions::twoStateClicked (BarButton& button, const juce::String& parameterID)
{
    // Disabled on a mono layout, where neither choice means anything.
    if (! button.isEnabled())
        return;

    // A missing value reads as 0, so the first click writes 1.
    const int next = nextTwoStateValue (editor.plainValue (parameterID).value_or (0.0f));

    if (auto* parameter = editor.processor.valueTreeState.getParameter (parameterID))
        setInOneGesture (*parameter, parameter->convertTo0to1 ((float) next));

    const bool turnedOn = next == 1;
    // Both texts pass true for the stereo argument, since only an enabled button gets this far.
    if (&button == &editor.advanced.dualMonoButton)
        button.setText (ValueTexts::dualMonoText (true, turnedOn));
    else
        button.setText (ValueTexts::midSideText (true, turnedOn));
    button.repaint();
}

void CommandActions::deltaClicked()
{
    // The button toggles on click, so its state is already the new delta value.
    editor.processor.setDeltaListen (editor.advanced.deltaButton.getToggleState());
    editor.refresh.updateDeltaButton();
}

void CommandActions::openManual()
{
    WebPages::open (WebPages::manualAddress());
}

void CommandActions::openWebsite()
{
    WebPages::open (WebPages::websiteAddress());
}

void CommandActions::shortcutsClicked()
{
    editor.processor.setUiShortcutsEnabled (! editor.processor.getUiShortcutsEnabled());
    editor.refresh.updateShortcutsButton();
}

void CommandActions::infoOpenerClicked()
{
    auto& panel = editor.info.infoPanel;
    // The panel's own visibility is the state being flipped.
    const bool open = ! panel.isVisible();

    panel.setVisible (open);
    editor.info.infoButton.setToggleState (open, juce::dontSendNotification);
    if (open)
        panel.toFront (false);

    editor.updateLayoutAndVisibility();
}

void CommandActions::toggleDelta()
{
    auto& button = editor.advanced.deltaButton;
    // Set to the opposite of the processor's actual value, then handed to the click handler as if
    // it were clicked, so the click's action reads the new state.
    button.setToggleState (! editor.processor.isDeltaListen(), juce::dontSendNotification);
    editor.commands.buttonClicked (&button);
}

void CommandActions::toggleExpander()
{
    auto& expander = editor.topBar.expanderButton;
    auto& panel = editor.advanced.advancedPanel;
    // Taken from the expander rather than from the panel, which may still be fading.
    const bool open = ! expander.getToggleState();

    editor.processor.setUiAdvPanelOpen (open);
    // Unlike the silent restore at construction, listeners hear this change synchronously.
    expander.setToggleState (open, juce::sendNotificationSync);
    expander.setTextAnimated (ValueTexts::expanderText (open));

    if (open)
    {
        panel.toFront (false);
        panel.setVisible (true);
        juce::Desktop::getInstance().getAnimator().fadeIn (&panel, panelFadeMs);

        // I works behind a dialog too; the panel opens under it.
        editor.overlays.raiseCurrentOverlay();
    }
    else if (panel.isShowing())
    {
        fadeOutPanel (panel);
    }
    else
    {
        // A panel that is not showing is hidden without an animation.
        panel.setVisible (false);
    }
}

void CommandActions::toggleBypass()
{
    // The B key is no click: "BYP" follows through its attachment without a flash.
    if (auto* bypass = editor.processor.valueTreeState.getParameter ("Bypass"))
        setInOneGesture (*bypass, toggledBypassValue (bypass->getValue()));
}
