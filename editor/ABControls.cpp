#include "editor/ABControls.h"

#include "editor/PluginEditor.h"

ABControls::ABControls (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

void ABControls::switchToSlot (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    auto& refresh = editor.refresh;

    // The switch's own parameter changes are not edits.
    refresh.updateSuppressionCount.fetch_add (1);

    if (s == 0)
        editor.processor.comparison().switchToSlotA();
    else
        editor.processor.comparison().switchToSlotB();

    auto& top = editor.topBar;
    top.slotAButton.setSelected (s == 0);
    top.slotBButton.setSelected (s == 1);
    top.slotAButton.animateLevelTo (0.0f);
    top.slotBButton.animateLevelTo (0.0f);

    refresh.markPresetDisplayDirty();
    refresh.updateSuppressionCount.fetch_sub (1);
}

void ABControls::copyActiveSlotToOther()
{
    auto& refresh = editor.refresh;
    refresh.updateSuppressionCount.fetch_add (1);

    const int from = editor.processor.comparison().activeSlot();
    const int to = 1 - from;

    if (editor.processor.comparison().copySlot (from, to))
    {
        refreshSlotBaseline (to);
        flashSlotButton (to);
    }

    refresh.updateSuppressionCount.fetch_sub (1);
}

void ABControls::showStateMenu (int, juce::Component&)
{
    // The per-slot state menu (copy, clipboard, reset) opens here.
}

void ABControls::loadSlotKeysAndBaselines()
{
    editor.presets.slotPresetKeys[0] = editor.processor.comparison().getSlotPresetPath (0);
    editor.presets.slotPresetKeys[1] = editor.processor.comparison().getSlotPresetPath (1);
    ensureSlotBaseline (0);
    ensureSlotBaseline (1);
}

void ABControls::refreshSlotBaseline (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    editor.presets.slotPresetKeys[(size_t) s] = editor.processor.comparison().getSlotPresetPath (s);
    ensureSlotBaseline (s);
    editor.refresh.markPresetDisplayDirty();
}

void ABControls::ensureSlotBaseline (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    if (editor.processor.comparison().getSlotBaselineSnapshot (s).isEmpty())
        editor.processor.comparison().captureSlotBaseline (s);
}

void ABControls::flashSlotButton (int slot)
{
    const bool aActive = editor.processor.comparison().activeSlot() == 0;
    const int s = (slot == 0 || slot == 1) ? slot : (aActive ? 1 : 0);
    auto& button = s == 0 ? editor.topBar.slotAButton : editor.topBar.slotBButton;
    auto& overlay = editor.topBar.slotFlashOverlay;
    auto* parent = button.getParentComponent() != nullptr ? button.getParentComponent() : &editor;

    overlay.setOverlayColour (juce::Colours::white);
    const auto radii = button.getCornerRadii();
    overlay.setCornerRadii (radii[0], radii[1], radii[2], radii[3]);
    overlay.repaint();

    if (overlay.getParentComponent() != parent)
    {
        if (auto* old = overlay.getParentComponent())
            old->removeChildComponent (&overlay);
        parent->addAndMakeVisible (overlay);
    }

    overlay.setBounds (button.getBounds());
    overlay.toFront (false);
    overlay.pulse (60, 260, 0.4f, 2);
    editor.updateLayoutAndVisibility();
}
