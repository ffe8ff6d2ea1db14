#pragma once

#include "editor/QuietButtonAttachment.h"
#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"
#include "ui/WindowLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TrovanelloAudioProcessorEditor;

// The top row: preset stepping and name, the A/B buttons, the "+" expander and "BYP", with the
// flashes that pulse over the preset name and the slot buttons.
class TopBar
{
public:
    explicit TopBar (TrovanelloAudioProcessorEditor& editor);

    void setUpButtons();
    void setUpFlashOverlays();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void releaseCallbacks();
    void deleteAttachment();

    BarButton presetDisplayButton, previousPresetButton, nextPresetButton, slotAButton, slotBButton,
              expanderButton, bypassButton;
    EphemeralOverlay loadFlashOverlay, slotFlashOverlay;
    std::unique_ptr<QuietButtonAttachment> bypassAttachment;

private:
    void setUpTopButton (BarButton& button, bool toggles);

    TrovanelloAudioProcessorEditor& editor;
};
