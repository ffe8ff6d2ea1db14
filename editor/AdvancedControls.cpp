/*
 * Builds the widgets of the advanced panel and keeps their texts in step with the processor. The
 * constructor gives each bar button its name and font. The set-up functions add each button to the
 * panel, hand it to the editor's click router and style it. The show functions rewrite a button's
 * text, and its "modeIndex" property where one is kept, from the current parameter values. The
 * panel's open state is read back from the processor, so it reopens as the user left it. layOut
 * places the panel from the editor layout and its children at fixed advanced-panel positions.
 */
#include "editor/AdvancedControls.h"

#include "editor/ChoiceStepping.h"
#include "editor/PluginEditor.h"
#include "editor/ValueTexts.h"
#include "processor/HostParameter.h"
#include "ui/EmbeddedFonts.h"

namespace
{
    const juce::Colour accentRed { 0xFF8E232F };
}

AdvancedControls::AdvancedControls (TrovanelloAudioProcessorEditor& e)
    : dualMonoButton ("dualMono", makeMontserratMediumFontNoFallback (15.0f)),
      safeModeButton ("safeMode", makeMontserratMediumFontNoFallback (15.0f)),
      deltaButton ("delta", makeMontserratMediumFontNoFallback (15.0f)),
      oversamplingButton ("oversampling", makeMontserratMediumFontNoFallback (15.0f)),
      midSideButton ("midSide", makeMontserratMediumFontNoFallback (15.0f)),
      editor (e)
{
}

void AdvancedControls::addPanelWithRememberedState()
{
    // Added hidden first, so the panel is a child even while closed; the remembered state below
    // then decides whether it shows.
    editor.addChildComponent (advancedPanel);
    advancedPanel.setVisible (false);

    const bool open = editor.processor.getUiAdvPanelOpen();
    auto& expander = editor.topBar.expanderButton;
    // Restored without notification, so reading the remembered state does not run the expander's
    // click action, which would write the state back and animate.
    expander.setToggleState (open, juce::dontSendNotification);
    expander.setTextImmediate (ValueTexts::expanderText (open));

    advancedPanel.setVisible (open);
    // A closed panel is also made fully transparent, and an open one starts fully opaque with no
    // fade-in.
    advancedPanel.setAlpha (open ? 1.0f : 0.0f);
    if (open)
        advancedPanel.toFront (false);
}

void AdvancedControls::setUpModeButton (BarButton& button, const juce::String& text)
{
    advancedPanel.addAndMakeVisible (button);
    editor.commands.listenTo (button);
    button.setText (text);
    button.accentStyle = true;
    button.setCornerRadius (12.0f);
    button.forceLightText = true;
    // Clicks do not flip the toggle state: the click action chooses the new value and rewrites the
    // text.
    button.setClickingTogglesState (false);
}

void AdvancedControls::setUpRoleButton (BarButton& button, const juce::String& text, const juce::String& role)
{
    advancedPanel.addAndMakeVisible (button);
    editor.commands.listenTo (button);
    button.setText (text);
    button.accentStyle = true;
    button.setCornerRadius (12.0f);
    button.forceLightText = false;
    // Unlike the mode buttons, clicks keep the default toggling here, and the button carries a
    // "role" property on its component.
    button.getProperties().set ("role", role);
}

void AdvancedControls::setUpOversamplingButton()
{
    setUpRoleButton (oversamplingButton, "ZERO", "oversampling");
}

void AdvancedControls::setUpModeButtons()
{
    advancedPanel.addAndMakeVisible (safeModeButton);
    // Styled by hand rather than through setUpRoleButton, because this button must not toggle on
    // click; its role is "clip".
    safeModeButton.accentStyle = true;
    safeModeButton.setCornerRadius (12.0f);
    safeModeButton.forceLightText = false;
    safeModeButton.setClickingTogglesState (false);
    editor.commands.listenTo (safeModeButton);
    safeModeButton.getProperties().set ("role", "clip");
    // Fills in the text and "modeIndex" from the parameter before the first paint.
    showSafeLimiterMode();

    setUpModeButton (dualMonoButton, "STEREO");
    setUpModeButton (midSideButton, "M/S: PRE");

    advancedPanel.addAndMakeVisible (deltaButton);
    editor.commands.listenTo (deltaButton);
    const bool delta = editor.processor.isDeltaListen();
    deltaButton.setText (ValueTexts::deltaText (delta));
    // Delta is the one button that toggles on click: the click action reads the flipped toggle
    // state as the new value. The state is seeded from the processor silently.
    deltaButton.setClickingTogglesState (true);
    deltaButton.setToggleState (delta, juce::dontSendNotification);
    deltaButton.accentStyle = true;
    deltaButton.setCornerRadius (12.0f);
    deltaButton.forceLightText = true;

    // The oversampling button gets its text here, after it has been set up.
    showOversamplingChoice();
}

void AdvancedControls::showMidSideFromParameter()
{
    // A mono layout has no side to place: it reads "M/S: PRE" whatever the parameter holds.
    if (const auto postClip = editor.plainValue ("MSPostClip"))
        midSideButton.setText (ValueTexts::midSideText (editor.refresh.isStereoLayout(), isMidSidePostClip (*postClip)));
}

void AdvancedControls::showSafeLimiterMode()
{
    // A missing parameter reads as 0, and the raw value is truncated: 2.0 gives mode 2.
    const int mode = safeLimiterModeIndexFromRaw (editor.plainValue ("SafeLimiterMode").value_or (0.0f));
    safeModeButton.getProperties().set ("modeIndex", mode);
    safeModeButton.setText (ValueTexts::safeLimiterText (mode));
    safeModeButton.repaint();
}

void AdvancedControls::showOversamplingChoice()
{
    // When heldChoice yields no choice, the button keeps its text and "modeIndex".
    if (const auto* choice = heldChoice (editor.processor.valueTreeState.getParameter ("Oversampling")))
    {
        const int index = choice->getIndex();
        oversamplingButton.getProperties().set ("modeIndex", index);
        oversamplingButton.setText (ValueTexts::choiceText (choice->choices[index]));
        oversamplingButton.repaint();
    }
}

void AdvancedControls::setUpVersionLabel()
{
    advancedPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText (ValueTexts::versionText(), juce::dontSendNotification);
    versionLabel.setFont (makeMontserratBoldFontNoFallback (16.0f));
    versionLabel.setColour (juce::Label::textColourId, accentRed);
    versionLabel.setJustificationType (juce::Justification::centred);
    // The label lets clicks pass through to the panel beneath it.
    versionLabel.setInterceptsMouseClicks (false, false);
}

void AdvancedControls::layOut (const trovanello::layout::EditorLayout& layout)
{
    using trovanello::layout::advancedPanelChildren;

    advancedPanel.setBounds (layout.advancedPanel.toRectangle());
    // The children are placed inside the panel at fixed rectangles; only the panel itself takes
    // its bounds from the layout argument.
    oversamplingButton.setBounds (advancedPanelChildren.oversamplingButton.toRectangle());
    dualMonoButton.setBounds (advancedPanelChildren.dualMonoButton.toRectangle());
    midSideButton.setBounds (advancedPanelChildren.midSideButton.toRectangle());
    safeModeButton.setBounds (advancedPanelChildren.safeModeButton.toRectangle());
    deltaButton.setBounds (advancedPanelChildren.deltaButton.toRectangle());
    versionLabel.setBounds (advancedPanelChildren.versionLabel.toRectangle());
}
