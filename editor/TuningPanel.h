#pragma once

#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

class TrovanelloAudioProcessorEditor;

// The hidden DSP tuning panel that the G key opens. Its pages and controls are built here; for
// now the panel itself stands in for them.
class TuningPanel
{
public:
    explicit TuningPanel (TrovanelloAudioProcessorEditor& editor);

    void setUp();
    void updateTuningPage();
    void toggleTuningPanel();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void releaseCallbacks();

    AdvancedPanel tuningPanel;
    bool tuningPanelOpen = false;
    int tuningPage = 0;

private:
    TrovanelloAudioProcessorEditor& editor;
};
