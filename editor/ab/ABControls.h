#pragma once

#include "editor/WindowDoors.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ComparisonState;

// The A/B buttons' actions: switching, copying, the per-slot state menu with the process-wide
// clipboard, and the flash over a slot's button. Slot arguments are 0 for A and 1 for B;
// anything below gives A, anything above B (the flash alone reads others as "the inactive slot").
class ABControls : public SlotSwitching
{
public:
    ABControls (WindowOperations& window, ComparisonState& comparison, OverlayHost& overlays, StateRefresh& refresh,
                PresetSlotKeys& slotKeys, SlotButtons& slotButtons);

    // A click on "A" or "B", or the switch command (which passes the inactive slot).
    void switchToSlot (int slot) override;
    void switchToOtherSlot();
    // The copy command: the active slot into the other one.
    void copyActiveSlotToOther();

    void showStateMenu (int slot, juce::Component& anchor) override;
    bool copySlotToClipboard (int slot);
    bool pasteSlotFromClipboard (int slot);
    bool resetSlotToDefault (int slot);

    void loadSlotKeysAndBaselines();
    void refreshSlotBaseline (int slot);
    void ensureSlotBaseline (int slot);
    void flashSlotButton (int slot);

    // Whether a block may be pasted into a slot: the comparison state's own slot check.
    bool isPasteableBlock (const juce::MemoryBlock& block) const;

    static constexpr int menuAnchorRaise = 12;
    static constexpr int menuFadeInMs = 250;

private:
    // The copy's target gets its key and baseline again and flashes; nothing when the copy fails.
    void copySlotAndFlash (int from, int to);

    WindowOperations& window;
    ComparisonState& comparison;
    OverlayHost& overlays;
    StateRefresh& refresh;
    PresetSlotKeys& slotKeys;
    SlotButtons& slotButtons;
};
