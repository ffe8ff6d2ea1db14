#pragma once

#include "editor/QuietButtonAttachment.h"
#include "editor/WindowDoors.h"
#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"
#include "ui/StackingOrder.h"
#include "ui/WindowLayout.h"

#include <array>
#include <memory>

class ComparisonState;
class ParameterDoor;

// The top row's widgets, in the window's construction order.
struct TopBarWidgets
{
    TopBarWidgets();

    BarButton presetDisplayButton, previousPresetButton, nextPresetButton, slotAButton, slotBButton,
              expanderButton, bypassButton;
    EphemeralOverlay loadFlashOverlay, slotFlashOverlay;
    std::unique_ptr<QuietButtonAttachment> bypassAttachment;
};

// The top row: preset stepping and name, the A/B buttons, the "+" expander and "BYP", with the
// flashes that pulse over the preset name and the slot buttons. Its clicks go to the parts that
// act on them; only this part writes its buttons.
class TopBar : private TopBarWidgets,
               public SlotButtons,
               public PresetMenuAnchor,
               public ExpanderButton
{
public:
    TopBar (WindowOperations& window, ParameterDoor& parameters, const ComparisonState& comparison);

    void setUpButtons (ClickRouter& clicks, PresetStepping& presets, SlotSwitching& slots, AdvancedPanelSwitch& panel);
    void setUpFlashOverlays();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void releaseCallbacks();
    void deleteAttachment();

    // The window's stacking order: the seven buttons and the load flash, and (above the click
    // flash) the slot flash.
    void raiseButtonsAndLoadFlash (KovUI::StackingOrder& order);
    void raiseSlotFlash (KovUI::StackingOrder& order);

    // "<" (-1) or ">" (1), for the commands that act as their clicks.
    juce::Button& presetStepButton (int direction) noexcept;

    // The B key: no click, so "BYP" follows through its attachment without a flash.
    void toggleBypass();

    // Refresh.
    void showPresetName (const juce::String& text);
    void pulseLoadFlash();
    void releaseNavigationLocks();
    void repaintNavigation();
    // Each of "<", the name and ">" that is not under the mouse loses its highlight.
    void fadeNavigationHighlights();

    // SlotButtons
    void showActiveSlot (int slot) override;
    void fadeSlotHighlights() override;
    void flashSlotButton (int slot) override;

    // PresetMenuAnchor
    void lockNavigationHighlights() override;
    juce::Rectangle<int> presetMenuArea() const override;

    // ExpanderButton
    bool isExpanderOpen() const override;
    void showExpanderAtOnce (bool open) override;
    void switchExpander (bool open) override;

    // Where the mouse is on screen; tests place it without moving a real pointer.
    std::function<juce::Point<int>()> mousePosition;

private:
    void setUpTopButton (ClickRouter& clicks, BarButton& button, bool toggles, std::function<void()> onClick, bool flashes = true);
    std::array<BarButton*, 3> navigationButtons() noexcept;

    WindowOperations& window;
    ParameterDoor& parameters;
    const ComparisonState& comparison;

    friend struct EditorTestSeam;
};
