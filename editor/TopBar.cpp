/*
 * Builds, wires and places the editor's top row of buttons and its two flash overlays. They are
 * owned here but added as children of the editor. setUpButtons and setUpFlashOverlays run once,
 * and layOut runs on each layout pass. releaseCallbacks and deleteAttachment clear the right-click
 * lambdas and the bypass binding. Clicks go to the editor's command listener, while right-clicks
 * on A and B open the state menu.
 */
#include "editor/TopBar.h"

#include "editor/PluginEditor.h"
#include "ui/EmbeddedFonts.h"

TopBar::TopBar (TrovanelloAudioProcessorEditor& e)
    : presetDisplayButton ("presetDisplay", makeMontserratMediumFontNoFallback (17.0f)),
      previousPresetButton ("previousPreset", makeMontserratMediumFontNoFallback (18.0f)),
      nextPresetButton ("nextPreset", makeMontserratMediumFontNoFallback (18.0f)),
      slotAButton ("slotA", makeMontserratMediumFontNoFallback (18.0f)),
      slotBButton ("slotB", makeMontserratMediumFontNoFallback (18.0f)),
      expanderButton ("expander", makeMontserratMediumFontNoFallback (18.0f)),
      bypassButton ("bypass", makeMontserratMediumFontNoFallback (18.0f)),
      editor (e)
{
    presetDisplayButton.setTextImmediate ("Default");
    previousPresetButton.setTextImmediate ("<");
    nextPresetButton.setTextImmediate (">");
    slotAButton.setTextImmediate ("A");
    slotBButton.setTextImmediate ("B");
    bypassButton.setTextImmediate ("BYP");
}

void TopBar::setUpTopButton (BarButton& button, bool toggles)
{
    // Every top button becomes a child of the editor, not of this object, and reports its clicks
    // to the editor's commands.
    editor.addAndMakeVisible (button);
    editor.commands.listenTo (button);
    // Only the expander and bypass toggle on click; the others act as plain pushes.
    if (toggles)
        button.setClickingTogglesState (true);
}

void TopBar::setUpButtons()
{
    setUpTopButton (previousPresetButton, false);
    setUpTopButton (nextPresetButton, false);
    // The arrows take no keyboard focus, so clicking them leaves focus where it was.
    previousPresetButton.setWantsKeyboardFocus (false);
    nextPresetButton.setWantsKeyboardFocus (false);

    setUpTopButton (presetDisplayButton, false);
    presetDisplayButton.textJustification = juce::Justification::centred;
    presetDisplayButton.forceLightText = true;
    // The display fires on press rather than on release.
    presetDisplayButton.setTriggeredOnMouseDown (true);

    setUpTopButton (slotAButton, false);
    setUpTopButton (slotBButton, false);
    setUpTopButton (expanderButton, true);
    expanderButton.setFont (makeMontserratMediumFontNoFallback (23.0f));
    setUpTopButton (bypassButton, true);

    // Slot 0 is A, so exactly one of the two buttons shows as selected, matching the comparison's
    // active slot at setup.
    const bool isStateA = editor.processor.comparison().activeSlot() == 0;
    slotAButton.setSelected (isStateA);
    slotBButton.setSelected (! isStateA);

    // A SafePointer becomes null once the editor is deleted, so a late right-click does nothing
    // instead of reaching a dead editor.
    juce::Component::SafePointer<juce::Component> safeEditor (&editor);
    slotAButton.onRightClick = [this, safeEditor] (const juce::MouseEvent&)
    {
        if (safeEditor != nullptr)
            editor.ab.showStateMenu (0, slotAButton);
    };
    slotBButton.onRightClick = [this, safeEditor] (const juce::MouseEvent&)
    {
        if (safeEditor != nullptr)
            editor.ab.showStateMenu (1, slotBButton);
    };

    // Bypass gets the quiet binding, so host automation of "Bypass" flips the button without a
    // click notification reaching the command listener.
    bypassAttachment = editor.makeButtonAttachment ("Bypass", bypassButton);

    previousPresetButton.forceLightText = true;
    nextPresetButton.forceLightText = true;
    presetDisplayButton.forceLightText = true;

    presetDisplayButton.setCornerRadius (0.0f);
    // Previous and next take mirrored radii, as do A and B, while the display between the arrows
    // stays square.
    previousPresetButton.setCornerRadii (12.0f, 0.0f, 12.0f, 0.0f);
    nextPresetButton.setCornerRadii (0.0f, 12.0f, 0.0f, 12.0f);
    slotAButton.setCornerRadii (12.0f, 0.0f, 12.0f, 0.0f);
    slotBButton.setCornerRadii (0.0f, 12.0f, 0.0f, 12.0f);
    expanderButton.setCornerRadius (12.0f);
    bypassButton.setCornerRadius (12.0f);
}

void TopBar::setUpFlashOverlays()
{
    // addChildComponent adds the overlay without showing it, and setVisible(false) keeps it hidden
    // until a flash shows it.
    editor.addChildComponent (loadFlashOverlay);
    loadFlashOverlay.setVisible (false);
    loadFlashOverlay.setOverlayColour (juce::Colours::white);
    loadFlashOverlay.setCornerRadius (0.0f);

    editor.addChildComponent (slotFlashOverlay);
    slotFlashOverlay.setVisible (false);
    slotFlashOverlay.setOverlayColour (juce::Colours::white);
    // The slot flash is rounded like the slot buttons, and the load flash is square like the
    // preset display.
    slotFlashOverlay.setCornerRadius (12.0f);
}

void TopBar::layOut (const trovanello::layout::EditorLayout& layout)
{
    // Bounds come straight from the computed layout; each button is set independently, so the
    // order has no effect.
    previousPresetButton.setBounds (layout.previousPresetButton.toRectangle());
    bypassButton.setBounds (layout.bypassButton.toRectangle());
    expanderButton.setBounds (layout.expanderButton.toRectangle());
    slotBButton.setBounds (layout.slotBButton.toRectangle());
    slotAButton.setBounds (layout.slotAButton.toRectangle());
    nextPresetButton.setBounds (layout.nextPresetButton.toRectangle());
    presetDisplayButton.setBounds (layout.presetDisplayButton.toRectangle());
}

void TopBar::releaseCallbacks()
{
    // Clearing the lambdas drops their captured this and editor pointer.
    slotAButton.onRightClick = nullptr;
    slotBButton.onRightClick = nullptr;
}

void TopBar::deleteAttachment()
{
    // Resetting runs the attachment's destructor, which removes its listener from bypassButton
    // while the button still exists.
    bypassAttachment.reset();
}
