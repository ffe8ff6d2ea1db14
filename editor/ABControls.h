#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TrovanelloAudioProcessorEditor;

// The A/B buttons' actions: switching, copying, the per-slot state menu and the slot flash.
class ABControls
{
public:
    explicit ABControls (TrovanelloAudioProcessorEditor& editor);

    void switchToSlot (int slot);
    void copyActiveSlotToOther();
    void showStateMenu (int slot, juce::Component& anchor);
    void loadSlotKeysAndBaselines();
    void refreshSlotBaseline (int slot);
    void ensureSlotBaseline (int slot);
    void flashSlotButton (int slot);

private:
    TrovanelloAudioProcessorEditor& editor;
};
