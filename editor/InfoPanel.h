#pragma once

#include "ui/BarButton.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

class TrovanelloAudioProcessorEditor;

// The product name printed in the top-left of the background, made clickable: it draws only a
// faint highlight while the mouse is over it or the panel it opens is shown.
class ProductNameButton : public juce::Button
{
public:
    ProductNameButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The information panel (MANUAL, WEBSITE, SHORTCUTS) and the "i" button in the free top-left of
// the top row that opens and closes it.
class InfoPanel
{
public:
    explicit InfoPanel (TrovanelloAudioProcessorEditor& editor);

    void setUp();
    void layOut (const trovanello::layout::EditorLayout& layout);

    AdvancedPanel infoPanel;
    BarButton manualButton, websiteButton, shortcutsButton;
    ProductNameButton infoButton;

private:
    TrovanelloAudioProcessorEditor& editor;
};
