/*
 * Builds the window's top row, with "<", the preset name and ">", the A and B slot buttons, the
 * "+" expander and the bypass button, plus two white flash overlays, all as children of the
 * window. Clicks are routed through the ClickRouter to preset stepping, slot switching and the
 * advanced panel, while bypass follows its parameter through a button attachment. The three
 * navigation buttons share a "menuHoverLock" property: lockNavigationHighlights sets it and
 * releaseNavigationLocks clears it. The preset-menu area is built from the bounds of those same
 * three buttons.
 */
#include "editor/face/TopBar.h"

#include "editor/ChoiceStepping.h"
#include "editor/presets/PresetMenuGeometry.h"
#include "editor/ProcessorDoors.h"
#include "editor/ValueTexts.h"
#include "state/ComparisonState.h"
#include "ui/EmbeddedFonts.h"

// The preset name uses 17 pt and the other buttons 18 pt. The expander gets no text here: it is
// set by showExpanderAtOnce or by a click, and its font is changed later in setUpButtons.
TopBarWidgets::TopBarWidgets()
    : presetDisplayButton ("presetDisplay", makeMontserratMediumFontNoFallback (17.0f)),
      previousPresetButton ("previousPreset", makeMontserratMediumFontNoFallback (18.0f)),
      nextPresetButton ("nextPreset", makeMontserratMediumFontNoFallback (18.0f)),
      slotAButton ("slotA", makeMontserratMediumFontNoFallback (18.0f)),
      slotBButton ("slotB", makeMontserratMediumFontNoFallback (18.0f)),
      expanderButton ("expander", makeMontserratMediumFontNoFallback (18.0f)),
      bypassButton ("bypass", makeMontserratMediumFontNoFallback (18.0f))
{
    presetDisplayButton.setTextImmediate ("Default");
    previousPresetButton.setTextImmediate ("<");
    nextPresetButton.setTextImmediate (">");
    slotAButton.setTextImmediate ("A");
    slotBButton.setTextImmediate ("B");
    bypassButton.setTextImmediate ("BYP");
}

TopBar::TopBar (WindowOperations& w, ParameterDoor& p, const ComparisonState& c) : window (w), parameters (p), comparison (c)
{
}

// The three buttons in their order across the row; the menu lock, release, repaint and fade each
// work through this list.
std::array<BarButton*, 3> TopBar::navigationButtons() noexcept
{
    return { &previousPresetButton, &presetDisplayButton, &nextPresetButton };
}

// A toggling button flips its state before its click action runs, so the expander's action reads
// the new state.
void TopBar::setUpTopButton (ClickRouter& clicks, BarButton& button, bool toggles, std::function<void()> onClick, bool flashes)
{
    window.component().addAndMakeVisible (button);
    clicks.listenTo (button, std::move (onClick), flashes);
    if (toggles)
        button.setClickingTogglesState (true);
}

void TopBar::setUpButtons (ClickRouter& clicks, PresetStepping& presets, SlotSwitching& slots, AdvancedPanelSwitch& panel)
{
    // Direction -1 steps back and +1 steps forward.
    setUpTopButton (clicks, previousPresetButton, false, [&presets] { presets.stepPreset (-1); });
    setUpTopButton (clicks, nextPresetButton, false, [&presets] { presets.stepPreset (1); });
    previousPresetButton.setWantsKeyboardFocus (false);
    nextPresetButton.setWantsKeyboardFocus (false);

    // The name opens the menu at once, without a flash of its own.
    setUpTopButton (clicks, presetDisplayButton, false, [&presets] { presets.togglePresetMenu(); }, false);
    presetDisplayButton.textJustification = juce::Justification::centred;
    // The name reacts on mouse-down, so the menu opens as soon as the button is pressed.
    presetDisplayButton.setTriggeredOnMouseDown (true);

    setUpTopButton (clicks, slotAButton, false, [&slots] { slots.switchToSlot (0); });
    setUpTopButton (clicks, slotBButton, false, [&slots] { slots.switchToSlot (1); });
    // Reads the state the click just set, crossfades the text to match, and opens or closes the
    // panel.
    setUpTopButton (clicks, expanderButton, true, [this, &panel]
    {
        const bool open = expanderButton.getToggleState();
        expanderButton.setTextAnimated (ValueTexts::expanderText (open));
        panel.showAdvancedPanel (open);
    });
    expanderButton.setFont (makeMontserratMediumFontNoFallback (23.0f));
    // The click action is empty, but the button still flashes; its state reaches the parameter
    // through the attachment made below.
    setUpTopButton (clicks, bypassButton, true, {});   // "BYP" acts through its attachment

    // Any active slot other than 0 shows B as selected.
    showActiveSlot (comparison.activeSlot() == 0 ? 0 : 1);

    // Each right-click checks that the window still exists before opening a slot's state menu.
    juce::Component::SafePointer<juce::Component> safeWindow (&window.component());
    slotAButton.onRightClick = [this, safeWindow, &slots] (const juce::MouseEvent&)
    {
        if (safeWindow != nullptr)
            slots.showStateMenu (0, slotAButton);
    };
    slotBButton.onRightClick = [this, safeWindow, &slots] (const juce::MouseEvent&)
    {
        if (safeWindow != nullptr)
            slots.showStateMenu (1, slotBButton);
    };

    bypassAttachment = parameters.makeButtonAttachment ("Bypass", bypassButton);

    previousPresetButton.forceLightText = true;
    nextPresetButton.forceLightText = true;
    presetDisplayButton.forceLightText = true;

    presetDisplayButton.setCornerRadius (0.0f);
    // The outer pieces of each pair get mirrored 12 px radii, while the name between "<" and ">"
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
    auto& w = window.component();

    // Both overlays start hidden. The load flash is square over the name, and the slot flash has
    // 12 px corners to match A and B.
    w.addChildComponent (loadFlashOverlay);
    loadFlashOverlay.setVisible (false);
    loadFlashOverlay.setOverlayColour (juce::Colours::white);
    loadFlashOverlay.setCornerRadius (0.0f);

    w.addChildComponent (slotFlashOverlay);
    slotFlashOverlay.setVisible (false);
    slotFlashOverlay.setOverlayColour (juce::Colours::white);
    slotFlashOverlay.setCornerRadius (12.0f);
}

void TopBar::layOut (const trovanello::layout::EditorLayout& layout)
{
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
    slotAButton.onRightClick = nullptr;
    slotBButton.onRightClick = nullptr;
}

void TopBar::deleteAttachment()
{
    bypassAttachment.reset();
}

void TopBar::raiseButtonsAndLoadFlash (KovUI::StackingOrder& order)
{
    // The load flash is raised last, so it ends up above the buttons. The slot flash is raised on
    // its own, so the caller decides what sits between the two.
    for (auto* c : { static_cast<juce::Component*> (&previousPresetButton), static_cast<juce::Component*> (&nextPresetButton),
                     static_cast<juce::Component*> (&presetDisplayButton), static_cast<juce::Component*> (&slotAButton),
                     static_cast<juce::Component*> (&slotBButton), static_cast<juce::Component*> (&expanderButton),
                     static_cast<juce::Component*> (&bypassButton), static_cast<juce::Component*> (&loadFlashOverlay) })
        order.raise (*c);
}

void TopBar::raiseSlotFlash (KovUI::StackingOrder& order)
{
    order.raise (slotFlashOverlay);
}

juce::Button& TopBar::presetStepButton (int direction) noexcept
{
    // Any direction that is not negative, 0 included, gives ">".
    return direction < 0 ? previousPresetButton : nextPresetButton;
}

void TopBar::toggleBypass()
{
    // Does nothing when no "Bypass" parameter is found. Otherwise it writes the toggled value as
    // one gesture.
    if (auto* bypass = parameters.find ("Bypass"))
        ParameterDoor::setInOneGesture (*bypass, toggledBypassValue (bypass->getValue()));
}

//==============================================================================
void TopBar::showPresetName (const juce::String& text)
{
    presetDisplayButton.setText (text);
}

void TopBar::pulseLoadFlash()
{
    loadFlashOverlay.setCornerRadius (0.0f);
    // The flash takes the name's current bounds on every pulse, so it follows any change of
    // layout.
    loadFlashOverlay.setBounds (presetDisplayButton.getBounds());
    loadFlashOverlay.toFront (false);
    loadFlashOverlay.pulse (50, 300, 0.4f, 1);
}

void TopBar::lockNavigationHighlights()
{
    // All three buttons are locked before any of them starts fading up.
    for (auto* button : navigationButtons())
        button->getProperties().set ("menuHoverLock", true);
    for (auto* button : navigationButtons())
        button->animateLevelTo (1.0f);
}

juce::Rectangle<int> TopBar::presetMenuArea() const
{
    return presetMenuAnchorArea (previousPresetButton.getBounds(), presetDisplayButton.getBounds(), nextPresetButton.getBounds());
}

void TopBar::releaseNavigationLocks()
{
    // This only clears the lock; fadeNavigationHighlights is what fades the buttons down.
    for (auto* button : navigationButtons())
        button->getProperties().set ("menuHoverLock", false);
}

void TopBar::repaintNavigation()
{
    for (auto* button : navigationButtons())
        button->repaint();
}

void TopBar::fadeNavigationHighlights()
{
    // Uses the injected mousePosition when it is set, and the real pointer otherwise. A button
    // still under the pointer keeps its highlight.
    const auto mouse = mousePosition != nullptr ? mousePosition() : juce::Desktop::getMousePosition();

    for (auto* button : navigationButtons())
        if (! button->getScreenBounds().contains (mouse))
            button->animateLevelTo (0.0f);
}

//==============================================================================
void TopBar::showActiveSlot (int slot)
{
    slotAButton.setSelected (slot == 0);
    // Any slot other than 0 selects B.
    slotBButton.setSelected (slot != 0);
}

void TopBar::fadeSlotHighlights()
{
    slotAButton.animateLevelTo (0.0f);
    slotBButton.animateLevelTo (0.0f);
}

void TopBar::flashSlotButton (int slot)
{
    auto& button = slot == 0 ? slotAButton : slotBButton;
    auto& overlay = slotFlashOverlay;

    overlay.setOverlayColour (juce::Colours::white);
    // The overlay takes the button's corner radii and is placed in the window's coordinates.
    overlay.placeOver (button, button.getCornerRadii(), window.component());
    overlay.pulse (60, 260, 0.4f, 2);
}

//==============================================================================
bool TopBar::isExpanderOpen() const
{
    return expanderButton.getToggleState();
}

void TopBar::showExpanderAtOnce (bool open)
{
    // No notification is sent, so the click action does not run and the panel is not told.
    expanderButton.setToggleState (open, juce::dontSendNotification);
    expanderButton.setTextImmediate (ValueTexts::expanderText (open));
}

void TopBar::switchExpander (bool open)
{
    // A synchronous notification runs the expander's click action, which reaches
    // showAdvancedPanel, before the text animates here.
    expanderButton.setToggleState (open, juce::sendNotificationSync);
    expanderButton.setTextAnimated (ValueTexts::expanderText (open));
}
