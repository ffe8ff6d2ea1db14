/*
 * Owns the tuning panel, adds it to the editor hidden, and flips its visibility on each toggle.
 * When opened it is brought to the front, and either way the editor is asked to lay out again.
 */
#include "editor/TuningPanel.h"

#include "editor/PluginEditor.h"

TuningPanel::TuningPanel (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

void TuningPanel::setUp()
{
    editor.addAndMakeVisible (tuningPanel);
    tuningPanel.setOpaque (false);
    tuningPanel.setVisible (false);
    updateTuningPage();
}

void TuningPanel::updateTuningPage()
{
}

void TuningPanel::toggleTuningPanel()
{
    tuningPanelOpen = ! tuningPanelOpen;
    tuningPanel.setVisible (tuningPanelOpen);
    updateTuningPage();

    // toFront(false) raises the panel without giving it keyboard focus.
    if (tuningPanelOpen)
        tuningPanel.toFront (false);

    editor.updateLayoutAndVisibility();
}

void TuningPanel::layOut (const trovanello::layout::EditorLayout& layout)
{
    tuningPanel.setBounds (layout.tuningPanel.toRectangle());
}

void TuningPanel::releaseCallbacks()
{
}
